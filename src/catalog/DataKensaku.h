#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vestra {

class TDM;

// The search conditions of an operator's data list, one row of KENSAKUJYOKEN.
struct TDataKensakuRec {
    std::int32_t OPCODE = 0;
    std::int32_t LISTTYPE = 0;
    std::int32_t JYOKENUSE = 0;
    std::int32_t DATATYPE = 0; // 0 none, -13 the corporate kinds (1 and 3)
    std::int32_t CODETYPE = 0;
    std::string DATACODE;
    std::string DATANAME;
    std::int32_t TANTO = 0;
    std::string DATAVER;
    std::string DataVer2; // kept for the row's layout; no filter reads it
    std::int32_t VerMatch = 0;
    std::string SEIHINNAME;
    std::int32_t SORTCOL = 0; // the stored code, see SortColumnFromCode
    std::int32_t SORTTYPE = 0;
    std::string Reserve1, Reserve2;
};

// Version match kinds of TDataKensakuRec::VerMatch.
inline constexpr int kVerExact = 0;
inline constexpr int kVerSameMajor = 1;
inline constexpr int kVerOrLater = 2;

// The list kind of the data selection list.
inline constexpr int kListTypeDataSentaku = 0;

// Stored sort codes ↔ grid columns: 1↔3 データ名, 2↔4 会計年度, 3↔5 会計期間, 4↔6 データフォルダ,
// 5↔7 バージョン, 6↔1 コード; anything else is column 0 (No) and code 0.
int SortColumnFromCode(int code);
int SortCodeFromColumn(int column);

// Empties the filtering conditions (kind, code kind, code, name, person, version, product); the
// sort stays.
void ClearConditions(TDataKensakuRec &rec);

// Reads the operator's conditions of a list kind into rec, inserting an empty row when the
// operator has none yet. A database failure is reported ("検索条件レコードの参照に失敗しました。")
// and gives false.
bool ReadKensakuJyoken(TDM &dm, std::int32_t opcode, std::int32_t listType, TDataKensakuRec &rec);
// Stores the sort column (a grid column) and direction of the operator's row. A failure is
// reported ("検索条件レコードの更新に失敗しました。") and gives false.
bool UpdateKensakuSort(TDM &dm, std::int32_t opcode, std::int32_t listType, int column,
                       bool descending);

// The launch parameters of the data selection dialog.
struct DataSentakuParams {
    int SyoriType = 0;
    int FormStyle = 0;
    bool JyokenSet = false;
    bool ManualFree = false;
    // DATATYPE, CODETYPE, DATAVER, DataVer2 and VerMatch as the parameters give them.
    TDataKensakuRec Conditions;
};

// Reads "name=value" lines. A numeric SyoriType outside 0..5 throws vestra::Exception
// ("処理タイプに範囲外の値が設定されました。"); numbers that do not parse count as 0.
DataSentakuParams ParseDataSentakuParams(const std::vector<std::string> &lines);

// The conditions in force when the dialog opens: the saved ones (emptied unless in use), or with
// JyokenSet the parameter conditions in use with the saved sort.
TDataKensakuRec ActiveConditions(const TDataKensakuRec &saved, const DataSentakuParams &params);

} // namespace vestra
