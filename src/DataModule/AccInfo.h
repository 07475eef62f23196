#pragma once
#include "util/Currency.h"
#include "util/DateTime.h"

#include <array>
#include <cstdint>
#include <string>

namespace vestra {

class TDM;

// The basic information of the opened data set: its single ACCDEF1 row and what is derived from
// it. One process-wide instance, overwritten by every successful fnGetAccInfo.
struct TACCINF {
    int GROUPID = 0;
    std::string ENTTEXT, SERIAL;
    int TANTOU = 0, GYOUSHU = 0;
    int DATATYPE = 0;
    std::string DataTypeName;
    int CODETYPE = 0;
    std::string CodeTypeName;
    int BumonCount = 0;
    std::string SCODE1, SCODE2, SKANA, SHOUGOU, POST, ADD1, ADD2, TEL;
    std::string AO_ADD1, AO_ADD2, AO_KANA, AO_SIMEI, AO_GYOUSHU, AO_YAGO, AO_KANYU, AO_TEL,
        AO_SHOKUGYO1, AO_SHOKUGYO2, MAIL;
    TDate zzKISHU = 0, zKISHU = 0;
    int NENDO = 0;
    TDate KISHU = 0, KIMATU = 0, KAISI = 0;
    int SIME = 0;
    int KAISINO = 0;
    int StartSlot = 0;
    int EndSlot = 0;
    int KaisiMonths = 0, KimatuMonths = 0;
    int GENGOU_FLG = 0, GENGOU_HOSEI = 0;
    std::string GENGOU_NAME;
    std::array<std::string, 3> YAKUMEI;
    std::array<Currency, 5> OLD_TAX_RATE{}, NEW_TAX_RATE{};
    std::array<TDate, 5> CHG_DAYS{};
    TDate KANSA_FIXDATE = 0, KANSA_DATE = 0;
    int CALCU = 0, TAXU_HASUU = 0, TAXH_HASUU = 0, TAXDEFUH = 0, TAXKANNI = 0, TAXJIGYOU = 0,
        GENKAPRINT = 0, KANSA_LOCK = 0, TEGATADICSW = 0;
    int KESSAN_KIKAN = 0, CASHFLOW_KIKAN1 = 0, CASHFLOW_KIKAN2 = 0;
    int CASHFLOWSW = 0, SDAI_HASUU1 = 0, SDAI_HASUU2 = 0;
    int SDAI_HASUU3 = 0;
    int CONVERT = 0, SHOUHYOU = 0;
    int SITEN = 0, BUMON = 0, DATALOCK = 0, GENKA_USE = 0;
    std::array<std::string, 6> GENKA_HWORD; // [0..4] GENKA_HWORD1..5, [5] GENKA_HWORD6
    // Groups "5880", "5580", "5680", "5780", "5790", then "5688".
    std::array<std::string, 6> TotalNames;
    std::string PASWORD;
    std::string WEB_HOLDER;
    std::array<std::string, 6> CommPasswords;
    std::array<std::string, 6> CommHolders;
    std::array<std::string, 12> SystemAccountCodes;
    std::array<std::string, 12> SystemAccountUserCodes;
    std::string FUMEI_KCODE, FumeiUserCode;
    std::uint8_t IsClinic = 0;
    TDate CurFrom = 0, PrevFrom = 0, Prev2From = 0, CurTo = 0, PrevTo = 0, Prev2To = 0,
          KaisiCopy = 0, PrevFromCopy = 0, Prev2FromCopy = 0;
    int KakoMeisai = 0;
    std::uint8_t GassanKubun = 0;
    int GassanCount = 0;
    std::uint8_t KamokuDigits = 0, HojoDigits = 0, BumonDigits = 0;
    std::string DataPassword; // never logged or shown
    // A password is stored but nothing of it can be read: the data set must not be opened.
    bool DataPasswordUnreadable = false;
    int PrintPeriodUse = 0;
    TDate PrintPeriodFrom = 0, PrintPeriodTo = 0;
    std::array<std::string, 3> NoteAccountCodes, NoteAccountUserCodes;
    int DefaultTaxCopy = 0, KURIKOSI1 = 0, KURIKOSI2 = 0;
    int DataVerMajor = 0, DataVerMinor1 = 0, DataVerMinor2 = 0;
    int KobetsuGenkaUse = 0;
    std::string KobetsuGenkaName;
    std::uint8_t KobetsuGenkaDigits = 0;
    int CloudKubun = 0;
    int BranchPrintFlag = 0;
    int CLOUD_LINE = 0;
    TDateTime CLOUD_TIME = 0;
    std::array<std::uint8_t, 5> TaxRateUse{};
    int READ_ONLY = 0;
};

// The record of the opened data set.
extern TACCINF AccInf;

// Loads AccInf from the connected data set (IBTransactionDAT, which is left as it was found);
// reports and returns false on error.
bool fnGetAccInfo(TDM &dm);
bool fnGetAccInfo();
// "SELECT <column> FROM ACCTOTALNAME WHERE KGROUP=:KGROUP": the column of the last row read.
// The column is one of the table's own column names; anything else is refused.
std::string fnGetAccTotalName(TDM &dm, const std::string &group, const std::string &column);
// KCODE and USERCODE of the system account of that name (empty when there is none).
void SetSystemCode(TDM &dm, const std::string &name, std::string &kcode, std::string &usercode);
std::string GetUserCode(TDM &dm, const std::string &kcode);
// Fills AccInf.CommHolders[slot] and AccInf.CommPasswords[slot] from TUSIN_ID row `row`.
void GetCommId(TDM &dm, int row, int slot);
std::string GetDataTypeName(int dataType);
std::string GetCodeTypeName(int dataType, int codeType, bool withDataType);
// The stored V2 data password back to plain text: its first eight characters up to the first one
// outside the alphabet. False when a stored text gives nothing (its first character is outside
// the alphabet): a stored password never means "no password".
bool UnscrambleDataPasswordV2(const std::string &stored, std::string &plain);
// The inverse, for the sample builder and the tests.
std::string ScrambleDataPasswordV2(const std::string &plain);

} // namespace vestra
