#include "DataModule/AccInfo.h"

#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"
#include "DataModule/SettingsStores.h"
#include "DataModule/StoreWork.h"
#include "appinfo/SystemDef.h"
#include "util/TextUtils.h"
#include "util/Wareki.h"

#include <algorithm>
#include <cctype>

namespace vestra {

TACCINF AccInf;

namespace {

const char kDataTypeError[] = "このプログラムでは、該当のデータタイプを処理することが出来ません。";
const char kCodeTypeError[] = "このプログラムでは、該当のコードタイプを処理することが出来ません。";
const char kAccInfoFailed[] = "基本情報の取得に失敗しました。\r";

using Work = TransactionScope::Work;

std::unique_ptr<TIBQuery> DataQuery(TDM &dm) {
    std::unique_ptr<TIBQuery> q = dm.CreateQuery(TDM::kAccDat);
    if (!q)
        throw Exception("データベースの問い合わせを作成できません。");
    return q;
}

// Reads the columns of the current ACCDEF1 row by name.
class Def1Row {
public:
    explicit Def1Row(TIBQuery &q) : q_(q) {}
    bool Has(const char *name) const { return q_.FindField(name) != nullptr; }
    std::string Text(const char *name) const { return q_.FieldByName(name).AsString(); }
    int Int(const char *name) const { return q_.FieldByName(name).AsInteger(); }
    TDate Date(const char *name) const { return q_.FieldByName(name).AsDate(); }
    Currency Curr(const char *name) const { return q_.FieldByName(name).AsCurrency(); }
    TDateTime Timestamp(const char *name) const { return q_.FieldByName(name).AsTimestamp(); }
    // Columns that later versions of the source database added: left as they were when absent.
    void IntIfPresent(const char *name, int &target) const {
        if (Has(name))
            target = Int(name);
    }

private:
    TIBQuery &q_;
};

void ReadCompany(const Def1Row &r, TACCINF &a) {
    a.GROUPID = r.Int("GROUPID");
    a.ENTTEXT = r.Text("ENTTEXT");
    a.SERIAL = r.Text("SERIAL");
    a.TANTOU = r.Int("TANTOU");
    a.GYOUSHU = r.Int("GYOUSHU");
    a.DATATYPE = r.Int("DATATYPE");
    a.CODETYPE = r.Int("CODETYPE");
    a.SCODE1 = r.Text("SCODE1");
    a.SCODE2 = r.Text("SCODE2");
    a.SKANA = r.Text("SKANA");
    a.SHOUGOU = r.Text("SHOUGOU");
    a.POST = r.Text("POST");
    a.ADD1 = r.Text("ADD1");
    a.ADD2 = r.Text("ADD2");
    a.TEL = r.Text("TEL");
    a.AO_ADD1 = r.Text("AO_ADD1");
    a.AO_ADD2 = r.Text("AO_ADD2");
    a.AO_KANA = r.Text("AO_KANA");
    a.AO_SIMEI = r.Text("AO_SIMEI");
    a.AO_GYOUSHU = r.Text("AO_GYOUSHU");
    a.AO_YAGO = r.Text("AO_YAGO");
    a.AO_KANYU = r.Text("AO_KANYU");
    a.AO_TEL = r.Text("AO_TEL");
    a.AO_SHOKUGYO1 = r.Text("AO_SHOKUGYO1");
    a.AO_SHOKUGYO2 = r.Text("AO_SHOKUGYO2");
    a.MAIL = r.Text("MAIL");
}

void ReadPeriod(const Def1Row &r, TACCINF &a) {
    a.zzKISHU = r.Date("ZZKISHU");
    a.zKISHU = r.Date("ZKISHU");
    a.NENDO = r.Int("NENDO");
    a.KISHU = r.Date("KISHU");
    a.KIMATU = r.Date("KIMATU");
    a.KAISI = r.Date("KAISI");
    a.SIME = r.Int("SIME");
    a.KAISINO = r.Int("KAISINO");
    a.GENGOU_FLG = r.Int("GENGOU_FLG");
    a.GENGOU_HOSEI = r.Int("GENGOU_HOSEI");
    a.GENGOU_NAME = r.Text("GENGOU_NAME");
    for (int i = 0; i < 3; ++i)
        a.YAKUMEI[i] = r.Text(("YAKUMEI" + std::to_string(i + 1)).c_str());
}

void ReadTax(const Def1Row &r, TACCINF &a) {
    for (int i = 0; i < 5; ++i) {
        const std::string n = std::to_string(i + 1);
        a.OLD_TAX_RATE[i] = r.Curr(("OLD_TAX_RATE" + n).c_str());
        a.NEW_TAX_RATE[i] = r.Curr(("NEW_TAX_RATE" + n).c_str());
        a.CHG_DAYS[i] = r.Date(("CHG_DAYS" + n).c_str());
    }
    a.KANSA_FIXDATE = r.Date("KANSA_FIXDATE");
    a.KANSA_DATE = r.Date("KANSA_DATE");
    a.CALCU = r.Int("CALCU");
    a.TAXU_HASUU = r.Int("TAXU_HASUU");
    a.TAXH_HASUU = r.Int("TAXH_HASUU");
    a.TAXDEFUH = r.Int("TAXDEFUH");
    a.TAXKANNI = r.Int("TAXKANNI");
    a.TAXJIGYOU = r.Int("TAXJIGYOU");
    a.GENKAPRINT = r.Int("GENKAPRINT");
    a.KANSA_LOCK = r.Int("KANSA_LOCK");
    a.TEGATADICSW = r.Int("TEGATADICSW");
    r.IntIfPresent("KESSAN_KIKAN", a.KESSAN_KIKAN);
    r.IntIfPresent("CASHFLOW_KIKAN1", a.CASHFLOW_KIKAN1);
    r.IntIfPresent("CASHFLOW_KIKAN2", a.CASHFLOW_KIKAN2);
    a.CASHFLOWSW = r.Int("CASHFLOWSW");
    a.SDAI_HASUU1 = r.Int("SDAI_HASUU1");
    a.SDAI_HASUU2 = r.Int("SDAI_HASUU2");
    a.SDAI_HASUU3 = r.Has("SDAI_HASUU3") ? r.Int("SDAI_HASUU3") : 0;
}

void ReadSettings(const Def1Row &r, TACCINF &a) {
    a.CONVERT = r.Int("CONVERT");
    a.SHOUHYOU = r.Int("SHOUHYOU");
    a.SITEN = r.Int("SITEN");
    a.BUMON = r.Int("BUMON");
    a.DATALOCK = r.Int("DATALOCK");
    a.GENKA_USE = r.Int("GENKA_USE");
    for (int i = 0; i < 5; ++i)
        a.GENKA_HWORD[i] = r.Text(("GENKA_HWORD" + std::to_string(i + 1)).c_str());
    if (r.Has("GENKA_HWORD6"))
        a.GENKA_HWORD[5] = r.Text("GENKA_HWORD6");
    a.PASWORD = r.Text("PASWORD");
    a.WEB_HOLDER = r.Has("WEB_HOLDER") ? r.Text("WEB_HOLDER") : std::string();
    a.FUMEI_KCODE = r.Text("FUMEI_KCODE");
    a.DefaultTaxCopy = a.TAXDEFUH;
    a.KURIKOSI1 = r.Has("KURIKOSI1") ? r.Int("KURIKOSI1") : a.TAXDEFUH;
    a.KURIKOSI2 = r.Has("KURIKOSI2") ? r.Int("KURIKOSI2") : a.TAXDEFUH;
    a.CLOUD_LINE = r.Has("CLOUD_LINE") ? r.Int("CLOUD_LINE") : 0;
    a.CLOUD_TIME = 0;
    if (r.Has("CLOUD_LINE") && r.Has("CLOUD_TIME"))
        a.CLOUD_TIME = r.Timestamp("CLOUD_TIME");
    a.READ_ONLY = r.Has("READ_ONLY") ? r.Int("READ_ONLY") : 0;
}

// Steps 2 and 3: the single ACCDEF1 row.
void ReadAccDef1(TIBQuery &q, TACCINF &a) {
    q.Close();
    q.SetSQL("SELECT * FROM ACCDEF1");
    q.Open();
    if (q.Eof())
        throw Exception("基本設定(ACCDEF1)のレコードが見つかりませんでした。");
    const Def1Row r(q);
    ReadCompany(r, a);
    ReadPeriod(r, a);
    ReadTax(r, a);
    ReadSettings(r, a);
    a.DataTypeName = GetDataTypeName(a.DATATYPE);
    a.CodeTypeName = GetCodeTypeName(a.DATATYPE, a.CODETYPE, false);
}

void SetSystemSlot(TDM &dm, TACCINF &a, std::size_t slot, const char *name) {
    SetSystemCode(dm, name, a.SystemAccountCodes[slot], a.SystemAccountUserCodes[slot]);
}

// Step 7.
void ReadSystemAccounts(TDM &dm, TACCINF &a) {
    const char *const common[] = {"現金", "仮払消費税", "仮受消費税", "諸口", "繰越利益剰余金"};
    for (std::size_t i = 0; i < 5; ++i)
        SetSystemSlot(dm, a, i, common[i]);
    if (a.DATATYPE == 1) {
        const char *const notes[] = {"受取手形", "割引手形", "裏書手形"};
        for (std::size_t i = 0; i < 3; ++i)
            SetSystemCode(dm, notes[i], a.NoteAccountCodes[i], a.NoteAccountUserCodes[i]);
    }
    for (std::size_t i = 5; i < 12; ++i) {
        a.SystemAccountCodes[i].clear();
        a.SystemAccountUserCodes[i].clear();
    }
    if (a.DATATYPE == 2) {
        const char *const owner[] = {"事業主貸", "事業主借", "元入金"};
        for (std::size_t i = 0; i < 3; ++i)
            SetSystemSlot(dm, a, 5 + i, owner[i]);
    }
    if (a.IsClinic) {
        const char *const clinic[] = {"給料", "賞与", "賞与引当金繰入額", "退職給付費用"};
        for (std::size_t i = 0; i < 4; ++i)
            SetSystemSlot(dm, a, 8 + i, clinic[i]);
        SetSystemSlot(dm, a, 4, "前期繰越利益");
    }
}

// Step 9: month arithmetic keeps the day, clamped to the month's last day.
void SetFiscalPeriods(TACCINF &a) {
    a.CurFrom = a.KISHU;
    a.CurTo = a.KIMATU;
    a.KaisiCopy = a.KAISI;
    a.PrevFrom = a.zKISHU != 0 ? a.zKISHU : AddMonths(-12, a.CurFrom);
    a.PrevTo = a.CurFrom - 1;
    a.Prev2From = a.zzKISHU != 0 ? a.zzKISHU : AddMonths(-12, a.PrevFrom);
    a.Prev2To = a.PrevFrom - 1;
    a.PrevFromCopy = a.PrevFrom;
    a.Prev2FromCopy = a.Prev2From;
}

int AccRegInt(TDM &dm, const char *group, const char *key) {
    return RegAsInt(GetAccRegValue(dm, group, key, kRegInt, "0"));
}

// Step 10.
void ReadAccRegSettings(TDM &dm, TACCINF &a) {
    const char basic[] = "基本設定";
    a.KakoMeisai = AccRegInt(dm, basic, "過去明細取り込み");
    try {
        a.GassanKubun = static_cast<std::uint8_t>(AccRegInt(dm, basic, "合算データ区分"));
    } catch (const Exception &) {
        a.GassanKubun = 0; // this one read may fail unreported
    }
    a.GassanCount = AccRegInt(dm, basic, "合算データ数");
    AccRegInt(dm, basic, "一括税抜処理");
    a.KamokuDigits = static_cast<std::uint8_t>(AccRegInt(dm, basic, "科目コード桁数"));
    a.HojoDigits = static_cast<std::uint8_t>(AccRegInt(dm, basic, "補助コード桁数"));
    a.BumonDigits = static_cast<std::uint8_t>(AccRegInt(dm, basic, "部門コード桁数"));
    AccRegInt(dm, "減価償却設定", "250%定率法で償却する経過措置");
    AccRegInt(dm, "減価償却設定", "200%定率法で償却する経過措置");
    a.PrintPeriodUse = AccRegInt(dm, basic, "印刷用期間使用区分");
    a.PrintPeriodFrom = RegAsDate(GetAccRegValue(dm, basic, "印刷用期間（期首）", kRegDate, "0"));
    a.PrintPeriodTo = RegAsDate(GetAccRegValue(dm, basic, "印刷用期間（期末）", kRegDate, "0"));
    a.KobetsuGenkaUse = AccRegInt(dm, basic, "個別原価使用区分");
    a.KobetsuGenkaName = RegAsText(GetAccRegValue(dm, basic, "個別原価別名", kRegText, "個別原価"));
    a.KobetsuGenkaDigits = static_cast<std::uint8_t>(AccRegInt(dm, basic, "個別原価コード桁数"));
    a.CloudKubun = AccRegInt(dm, "通信設定", "クラウド区分");
}

// Steps 11 and 12.
void ReadCounts(TDM &dm, TACCINF &a) {
    std::unique_ptr<TIBQuery> q = DataQuery(dm);
    a.BumonCount = 0;
    if (a.BUMON != 0) {
        q->SetSQL("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\nWHERE BCODE<>''");
        q->Open();
        if (!q->Eof())
            a.BumonCount = q->FieldByName("RECCNT").AsInteger();
        q->Close();
    }
    a.DataVerMajor = a.DataVerMinor1 = a.DataVerMinor2 = 0;
    q->SetSQL("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\n"
              "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC");
    q->Open();
    if (!q->Eof()) {
        a.DataVerMajor = q->FieldByName("MAJOR").AsInteger();
        a.DataVerMinor1 = q->FieldByName("MINOR1").AsInteger();
        a.DataVerMinor2 = q->FieldByName("MINOR2").AsInteger();
    }
    q->Close();
}

std::string StoredPassword(TDM &dm, const char *key) {
    return TrimZen(RegAsText(GetAccRegValue(dm, "基本設定", key, kRegText, "")));
}

// Step 13.
void ReadDataPassword(TDM &dm, TACCINF &a) {
    a.DataPasswordUnreadable = false;
    if (a.DataVerMajor <= 6) {
        a.DataPassword = StoredPassword(dm, "データパスワード");
        return;
    }
    a.DataPasswordUnreadable =
        !UnscrambleDataPasswordV2(StoredPassword(dm, "データパスワードV2"), a.DataPassword);
}

bool AccRegBool(TDM &dm, const char *key, const char *def) {
    return RegAsBool(GetAccRegValue(dm, "基本設定", key, kRegBool, def));
}

// Step 14. Flag n of Reserve4 is the bit of value 2^(n-1).
void ReadFlags(TDM &dm, TACCINF &a) {
    a.BranchPrintFlag = a.SITEN == 0 ? 1 : ((AppEnvironment.Reserve4 & (1 << 3)) != 0 ? 1 : 0);
    a.TaxRateUse = {static_cast<std::uint8_t>(AccRegBool(dm, "使用税率3%", "FALSE")),
                    static_cast<std::uint8_t>(AccRegBool(dm, "使用税率5%", "FALSE")),
                    static_cast<std::uint8_t>(AccRegBool(dm, "使用税率8%", "TRUE")), 1, 1};
}

void LoadAccInfo(TDM &dm, TACCINF &a) {
    ReadAccDef1(dm.IBQACC1, a);
    const char *const groups[] = {"5880", "5580", "5680", "5780", "5790", "5688"};
    for (std::size_t i = 0; i < 6; ++i)
        a.TotalNames[i] = fnGetAccTotalName(dm, groups[i], "PLUSNAME");
    a.IsClinic = a.DATATYPE == 3 && a.CODETYPE == 1 ? 1 : 0;
    dm.IBQACC1.Close();
    a.StartSlot = SlotOfMonth(a.KAISINO);
    a.EndSlot = PeriodSlot(a.SIME, 0, a.KIMATU, a.KIMATU, a.KISHU);
    a.KaisiMonths = MonthsBetween(a.SIME, a.KAISI, a.KISHU);
    a.KimatuMonths = MonthsBetween(a.SIME, a.KIMATU, a.KISHU);
    ReadSystemAccounts(dm, a);
    a.FumeiUserCode = GetUserCode(dm, a.FUMEI_KCODE);
    a.CommHolders = {};
    a.CommPasswords = {};
    a.CommHolders[0] = a.WEB_HOLDER;
    a.CommPasswords[0] = a.PASWORD;
    SetFiscalPeriods(a);
    ReadAccRegSettings(dm, a);
    ReadCounts(dm, a);
}

bool IsIdentifier(const std::string &name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 || c == '_';
    });
}

// The source product's V2 form: a running sum of the key letters' codes shifts each character
// along the alphabet.
constexpr std::string_view kV2Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefghijklmnopqrstuvwxyz";
constexpr std::string_view kV2Key = "TORVEIN";
constexpr std::size_t kV2MaxLength = 8;

} // namespace

bool fnGetAccInfo() {
    return fnGetAccInfo(DM());
}

bool fnGetAccInfo(TDM &dm) {
    try {
        TACCINF info = AccInf;
        {
            TransactionScope tx(dm.IBTransactionDAT, Work::Reads);
            storework::CloseOnExit closer(dm.IBQACC1);
            LoadAccInfo(dm, info);
            tx.Commit();
        }
        // Without a caller's transaction the password and flag reads run in ones of their own.
        ReadDataPassword(dm, info);
        ReadFlags(dm, info);
        AccInf = std::move(info);
        GetCommId(dm, 1, 1);
        return true;
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDM.fnGetAccInfo", kAccInfoFailed, true);
    } catch (const Exception &e) {
        ShowErrorDetail(kAccInfoFailed, e.what());
    }
    return false;
}

std::string fnGetAccTotalName(TDM &dm, const std::string &group, const std::string &column) {
    std::string name;
    try {
        if (!IsIdentifier(column))
            throw Exception("集計名称の列名が正しくありません。(" + column + ")");
        TransactionScope tx(dm.IBTransactionDAT, Work::Reads);
        std::unique_ptr<TIBQuery> q = DataQuery(dm);
        q->SetSQL("SELECT " + column + " FROM ACCTOTALNAME\nWHERE KGROUP=:KGROUP");
        q->ParamByName("KGROUP").SetString(group);
        for (q->Open(); !q->Eof(); q->Next())
            name = q->Fields(0).AsString();
        q->Close();
        tx.Commit();
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDM.fnGetAccTotalName", "集計名称の取得に失敗しました。", true);
    } catch (const Exception &e) {
        ShowErrorDetail("集計名称の取得に失敗しました。", e.what());
    }
    return name;
}

void SetSystemCode(TDM &dm, const std::string &name, std::string &kcode, std::string &usercode) {
    kcode.clear();
    usercode.clear();
    try {
        // A failed read rolls back what it started, as a write would.
        TransactionScope tx(dm.IBTransactionDAT, Work::Writes);
        std::unique_ptr<TIBQuery> q = DataQuery(dm);
        q->SetSQL("SELECT A.KCODE,K.USERCODE FROM ACCDEF2 A\n"
                  "INNER JOIN KAMOKUMST K ON (A.KCODE=K.KCODE)\n"
                  "WHERE A.KNAME=:NAME");
        q->ParamByName("NAME").SetString(name);
        q->Open();
        if (!q->Eof()) {
            kcode = q->FieldByName("KCODE").AsString();
            usercode = q->FieldByName("USERCODE").AsString();
        }
        q->Close();
        tx.Commit();
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDM.SetSystemCode", "", true);
        throw;
    }
}

std::string GetUserCode(TDM &dm, const std::string &kcode) {
    if (TrimZen(kcode).empty())
        return "";
    TransactionScope tx(dm.IBTransactionDAT, Work::Reads);
    std::unique_ptr<TIBQuery> q = DataQuery(dm);
    q->SetSQL("SELECT USERCODE FROM KAMOKUMST\nWHERE KCODE=:KCODE");
    q->ParamByName("KCODE").SetString(kcode);
    q->Open();
    std::string usercode = q->Eof() ? "" : q->FieldByName("USERCODE").AsString();
    q->Close();
    tx.Commit();
    return usercode;
}

void GetCommId(TDM &dm, int row, int slot) {
    const std::size_t s = static_cast<std::size_t>(slot);
    AccInf.CommHolders.at(s).clear();
    AccInf.CommPasswords.at(s).clear();
    if (!dm.fnExistence_Table("TUSIN_ID"))
        return;
    TransactionScope tx(dm.IBTransactionDAT, Work::Reads);
    std::unique_ptr<TIBQuery> q = DataQuery(dm);
    q->SetSQL("SELECT REC,HOLDER,PASWORD FROM TUSIN_ID\nWHERE REC=:REC");
    q->ParamByName("REC").SetInteger(row);
    for (q->Open(); !q->Eof(); q->Next()) {
        AccInf.CommHolders[s] = q->FieldByName("HOLDER").AsString();
        AccInf.CommPasswords[s] = q->FieldByName("PASWORD").AsString();
    }
    q->Close();
    tx.Commit();
}

std::string GetDataTypeName(int dataType) {
    switch (dataType) {
    case 1:
        return "法人";
    case 2:
        return "個人";
    case 3:
        return "医療法人";
    default:
        throw Exception(std::string(kDataTypeError) + "(DataType=" + std::to_string(dataType) +
                        ")");
    }
}

std::string GetCodeTypeName(int dataType, int codeType, bool withDataType) {
    if (withDataType) {
        const std::string codeName = GetCodeTypeName(dataType, codeType, false);
        const std::string dataName = GetDataTypeName(dataType);
        return codeName.empty() ? dataName : dataName + "／" + codeName;
    }
    const auto codeTypeError = [codeType] {
        return Exception(std::string(kCodeTypeError) + "(CodeType=" + std::to_string(codeType) +
                         ")");
    };
    switch (dataType) {
    case 1:
        if (codeType == 1)
            return "";
        throw Exception(std::string(kDataTypeError) + "(CodeType=" + std::to_string(codeType) +
                        ")");
    case 2:
        switch (codeType) {
        case 1:
            return "一般";
        case 2:
            return "不動産";
        case 3:
            return "クリニック";
        case 4:
            return "農業";
        default:
            throw codeTypeError();
        }
    case 3:
        if (codeType == 1)
            return "";
        throw codeTypeError();
    default:
        throw Exception(std::string(kDataTypeError) + "(DataType=" + std::to_string(dataType) +
                        ")");
    }
}

bool UnscrambleDataPasswordV2(const std::string &stored, std::string &plain) {
    plain.clear();
    // What can be read of a stored text is the password. Eight characters at most; any byte
    // outside the alphabet (also one of a double-byte character) ends the text.
    const int n = static_cast<int>(kV2Alphabet.size());
    int sum = 0;
    for (std::size_t i = 0; i < stored.size() && i < kV2MaxLength; ++i) {
        sum += static_cast<unsigned char>(kV2Key[i % kV2Key.size()]);
        const std::size_t pos = kV2Alphabet.find(stored[i]);
        if (pos == std::string_view::npos)
            break;
        plain += kV2Alphabet[static_cast<std::size_t>(((static_cast<int>(pos) - sum) % n + n) % n)];
    }
    return stored.empty() || !plain.empty();
}

std::string ScrambleDataPasswordV2(const std::string &plain) {
    const int n = static_cast<int>(kV2Alphabet.size());
    std::string stored;
    int sum = 0;
    for (std::size_t i = 0; i < plain.size() && i < kV2MaxLength; ++i) {
        const std::size_t pos = kV2Alphabet.find(plain[i]);
        if (pos == std::string_view::npos)
            break;
        sum += static_cast<unsigned char>(kV2Key[i % kV2Key.size()]);
        stored += kV2Alphabet[static_cast<std::size_t>((static_cast<int>(pos) + sum) % n)];
    }
    return stored;
}

} // namespace vestra
