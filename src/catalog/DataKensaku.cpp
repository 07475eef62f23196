/*
 * Stores an operator's search conditions for a data list as one KENSAKUJYOKEN row and turns the
 * data selection dialog's launch parameters into conditions. ReadKensakuJyoken loads the row and
 * creates an empty one on first use. UpdateKensakuSort rewrites only the sort of that row. Both
 * run on dm.QueryDef inside storework::Reported, which reports a failure and gives false. Sort
 * codes in the table are translated to grid columns through kColumnOfCode. ParseDataSentakuParams
 * reads "name=value" lines, and ActiveConditions merges them with the saved row while keeping its
 * sort.
 */
#include "catalog/DataKensaku.h"

#include "DataModule/DM.h"
#include "DataModule/StoreWork.h"
#include "util/Exception.h"
#include "util/TextUtils.h"

#include <map>
#include <optional>

namespace vestra {

namespace {

// The index is the stored sort code and the value is the grid column. Code 0 maps to column 0, and
// code 6 maps to column 1.
constexpr int kColumnOfCode[] = {0, 3, 4, 5, 6, 7, 1};

const char *const kSelect = "SELECT JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,"
                            "SEIHINNAME,SORTCOL,SORTTYPE FROM KENSAKUJYOKEN "
                            "WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)";
const char *const kInsert =
    "INSERT INTO KENSAKUJYOKEN(OPCODE,LISTTYPE,JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,"
    "TANTO,DATAVER,SEIHINNAME,SORTCOL,SORTTYPE) "
    "VALUES(:OPCODE,:LISTTYPE,:JYOKENUSE,:DATATYPE,:CODETYPE,:DATACODE,:DATANAME,:TANTO,:DATAVER,"
    ":SEIHINNAME,:SORTCOL,:SORTTYPE)";
const char *const kUpdateSort = "UPDATE KENSAKUJYOKEN "
                                "SET SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE "
                                "WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)";

// Text that does not parse gives 0, so "abc" and "" both count as 0.
int IntOr0(const std::string &text) {
    return StrToIntPlatform(text).value_or(0);
}

// Writes a row whose conditions are all 0 or empty, so the next read finds a row. It reuses the
// caller's query object, so any open result must be closed first.
void InsertEmptyRow(TIBQuery &q, std::int32_t opcode, std::int32_t listType) {
    q.SetSQL(kInsert);
    q.ParamByName("OPCODE").SetInteger(opcode);
    q.ParamByName("LISTTYPE").SetInteger(listType);
    for (const char *name : {"JYOKENUSE", "DATATYPE", "CODETYPE", "TANTO", "SORTCOL", "SORTTYPE"})
        q.ParamByName(name).SetInteger(0);
    for (const char *name : {"DATACODE", "DATANAME", "DATAVER", "SEIHINNAME"})
        q.ParamByName(name).SetString("");
    q.ExecSQL();
}

} // namespace

// Codes outside 0..6 fall back to column 0: both 7 and -1 give 0.
int SortColumnFromCode(int code) {
    return code >= 0 && code < static_cast<int>(std::size(kColumnOfCode)) ? kColumnOfCode[code] : 0;
}

// The search starts at code 1, so column 0 and any unmapped column (for example 2) reach the final
// 0. Column 3 finds code 1.
int SortCodeFromColumn(int column) {
    for (int code = 1; code < static_cast<int>(std::size(kColumnOfCode)); ++code)
        if (kColumnOfCode[code] == column)
            return code;
    return 0;
}

// VerMatch, DataVer2, JYOKENUSE, the key and the sort are left untouched.
void ClearConditions(TDataKensakuRec &rec) {
    rec.DATATYPE = 0;
    rec.CODETYPE = 0;
    rec.DATACODE.clear();
    rec.DATANAME.clear();
    rec.TANTO = 0;
    rec.DATAVER.clear();
    rec.SEIHINNAME.clear();
}

bool ReadKensakuJyoken(TDM &dm, std::int32_t opcode, std::int32_t listType, TDataKensakuRec &rec) {
    // Resets rec first, so on the empty-row path it holds only defaults plus the key.
    rec = TDataKensakuRec{};
    rec.OPCODE = opcode;
    rec.LISTTYPE = listType;
    TIBQuery &q = dm.QueryDef;
    // The work is declared as writes because the lambda may insert the empty row.
    return storework::Reported(q, storework::Work::Writes, "TDataListKensakuBox.SelectRecord",
                               "検索条件レコードの参照に失敗しました。", [&] {
                                   q.SetSQL(kSelect);
                                   q.ParamByName("OPCODE").SetInteger(opcode);
                                   q.ParamByName("LISTTYPE").SetInteger(listType);
                                   q.Open();
                                   // With no row, the result set is closed before q is reused for
                                   // the insert. rec keeps its defaults, including sort code 0.
                                   if (q.Eof()) {
                                       q.Close();
                                       InsertEmptyRow(q, opcode, listType);
                                       return;
                                   }
                                   rec.JYOKENUSE = q.FieldByName("JYOKENUSE").AsInteger();
                                   rec.DATATYPE = q.FieldByName("DATATYPE").AsInteger();
                                   rec.CODETYPE = q.FieldByName("CODETYPE").AsInteger();
                                   rec.DATACODE = q.FieldByName("DATACODE").AsString();
                                   rec.DATANAME = q.FieldByName("DATANAME").AsString();
                                   rec.TANTO = q.FieldByName("TANTO").AsInteger();
                                   rec.DATAVER = q.FieldByName("DATAVER").AsString();
                                   rec.SEIHINNAME = q.FieldByName("SEIHINNAME").AsString();
                                   // SORTCOL keeps the stored code here; it becomes a grid column
                                   // only through SortColumnFromCode.
                                   rec.SORTCOL = q.FieldByName("SORTCOL").AsInteger();
                                   rec.SORTTYPE = q.FieldByName("SORTTYPE").AsInteger();
                               });
}

bool UpdateKensakuSort(TDM &dm, std::int32_t opcode, std::int32_t listType, int column,
                       bool descending) {
    TIBQuery &q = dm.QueryDef;
    return storework::Reported(q, storework::Work::Writes,
                               "TDataListKensakuBox.UpdateRecordSortField",
                               "検索条件レコードの更新に失敗しました。", [&] {
                                   q.SetSQL(kUpdateSort);
                                   // The grid column is converted to its stored code: column 5 is
                                   // stored as 3, and an unmapped column is stored as 0.
                                   q.ParamByName("SORTCOL").SetInteger(SortCodeFromColumn(column));
                                   q.ParamByName("SORTTYPE").SetInteger(descending ? 1 : 0);
                                   q.ParamByName("OPCODE").SetInteger(opcode);
                                   q.ParamByName("LISTTYPE").SetInteger(listType);
                                   // If the operator has no row, the statement matches nothing and
                                   // no row is created.
                                   q.ExecSQL();
                               });
}

DataSentakuParams ParseDataSentakuParams(const std::vector<std::string> &lines) {
    std::map<std::string, std::string> values;
    // A line without '=' becomes a name with an empty value. A repeated name keeps its last value,
    // and names are matched case-sensitively.
    for (const std::string &line : lines) {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
        else
            values[line] = "";
    }
    // Tells a missing name apart from an empty value; JyokenSet depends only on whether the name
    // is present.
    auto value = [&](const char *name) -> std::optional<std::string> {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
    };

    DataSentakuParams p;
    if (const auto t = value("SyoriType")) {
        // A SyoriType that does not parse keeps the default 0 without error; only a parsed value
        // is range-checked, so "6" throws and "x" gives 0.
        if (const auto n = StrToIntPlatform(*t)) {
            if (*n < 0 || *n > 5)
                throw Exception("処理タイプに範囲外の値が設定されました。");
            p.SyoriType = *n;
        }
    }
    if (const auto f = value("FormStyle"))
        p.FormStyle = IntOr0(*f);
    // The name alone turns this on, even "JyokenSet=0".
    p.JyokenSet = value("JyokenSet").has_value();
    // Only the exact value "1" counts; a missing name compares unequal.
    p.ManualFree = value("ManualFree") == "1";

    TDataKensakuRec &c = p.Conditions;
    if (const auto d = value("DataType"))
        c.DATATYPE = IntOr0(*d);
    if (const auto k = value("CodeType"))
        c.CODETYPE = IntOr0(*k);
    // Several version lines: the later of DataVer, DataVerMajor, DataVerMore wins.
    const std::pair<const char *, int> versionLines[] = {
        {"DataVer", kVerExact}, {"DataVerMajor", kVerSameMajor}, {"DataVerMore", kVerOrLater}};
    // Lines are checked in array order, so the last one present wins. With DataVer=1.0 and
    // DataVerMore=2.0, the result is DATAVER "2.0" with kVerOrLater.
    for (const auto &[name, match] : versionLines) {
        if (const auto v = value(name)) {
            c.DATAVER = *v;
            c.VerMatch = match;
            if (match != kVerExact)
                c.DataVer2.clear();
        }
    }
    return p;
}

TDataKensakuRec ActiveConditions(const TDataKensakuRec &saved, const DataSentakuParams &params) {
    TDataKensakuRec active = saved;
    // Saved conditions that are not in use are emptied, but their sort is kept.
    if (active.JYOKENUSE == 0)
        ClearConditions(active);
    // The whole record is replaced, so the parameter conditions apply, while the key and the sort
    // are copied back from the saved row and the conditions are marked as in use.
    if (params.JyokenSet) {
        active = params.Conditions;
        active.OPCODE = saved.OPCODE;
        active.LISTTYPE = saved.LISTTYPE;
        active.JYOKENUSE = 1;
        active.SORTCOL = saved.SORTCOL;
        active.SORTTYPE = saved.SORTTYPE;
    }
    return active;
}

} // namespace vestra
