#include "DataModule/SettingsStores.h"

#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"
#include "DataModule/StoreWork.h"
#include "appinfo/AppInfo.h"
#include "appinfo/SystemDef.h"
#include "util/Cp932.h"
#include "util/Exception.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"
#include "util/Wareki.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace vestra {

TOperatorSettings OperatorSettings;
std::function<void(const TOperatorSettings &)> ApplyOperatorFont;
TSysDbVersion SysDbVersion;

namespace {

// ---------------------------------------------------------------- values

// The platform's integer reader on a value trimmed of blanks and control bytes.
std::optional<std::int32_t> ParseInt(std::string_view text) {
    return StrToIntPlatform(PlatformTrim(text));
}

std::optional<double> ParseReal(std::string_view text) {
    text = PlatformTrim(text);
    if (text.starts_with("+"))
        text.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return v;
}

std::string FormatReal(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    return ec == std::errc() ? std::string(buf, end) : std::string("0");
}

// "yyyy/mm/dd[ hh:nn[:ss]]".
std::optional<TDateTime> ParseDateTime(std::string_view text) {
    text = PlatformTrim(text);
    const auto blank = text.find(' ');
    const auto date = TryStrToDate(text.substr(0, blank));
    if (!date)
        return std::nullopt;
    if (blank == std::string_view::npos)
        return static_cast<TDateTime>(*date);
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::string_view rest = PlatformTrim(text.substr(blank));
    while (count < 3) {
        const auto colon = rest.find(':');
        const auto n = ParseInt(rest.substr(0, colon));
        if (!n || *n < 0)
            return std::nullopt;
        parts[count++] = *n;
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    if (count < 2 || parts[0] > 23 || parts[1] > 59 || parts[2] > 59)
        return std::nullopt;
    const double time = (parts[0] * 3600 + parts[1] * 60 + parts[2]) / 86400.0;
    return *date >= 0 ? *date + time : *date - time;
}

std::string DateTimeText(TDateTime v) {
    return FormatDateTime("yyyy/mm/dd hh:nn:ss", v);
}

double RegAsReal(const RegValue &value) {
    return std::visit(
        [](const auto &v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::string>)
                return ParseReal(v).value_or(0);
            else if constexpr (std::is_same_v<T, Currency>)
                return static_cast<double>(v.raw) / Currency::Scale;
            else if constexpr (std::is_same_v<T, RegDate> || std::is_same_v<T, RegDateTime>)
                return v.value;
            else if constexpr (std::is_same_v<T, std::monostate>)
                return 0;
            else
                return static_cast<double>(v);
        },
        value);
}

TDateTime RegAsDateTime(const RegValue &value) {
    if (const auto *s = std::get_if<std::string>(&value))
        return ParseDateTime(*s).value_or(0);
    if (std::holds_alternative<Currency>(value) || std::holds_alternative<bool>(value))
        return 0;
    return RegAsReal(value);
}

// ---------------------------------------------------------------- statements

using namespace storework;

void SetOptionalText(fb::Param p, const std::optional<std::string> &text) {
    if (text)
        p.SetString(*text);
    else
        p.SetNull();
}

// Runs work on a new statement of the data database; a failure rolls back what was started here
// and reaches the caller.
template <class Body> auto OnDataQuery(TDM &dm, Body &&body) {
    std::unique_ptr<TIBQuery> q = dm.CreateQuery(TDM::kAccDat, false);
    if (!q)
        throw Exception("ユーザーデータベースの問い合わせを作成できません。");
    TransactionScope tx(q->Transaction(), Work::Writes);
    CloseOnExit closer(*q);
    if constexpr (std::is_void_v<decltype(body(*q))>) {
        body(*q);
        q->Close();
        tx.Commit();
    } else {
        auto result = body(*q);
        q->Close();
        tx.Commit();
        return result;
    }
}

// The read of a typed store and the insert of a missing key.
struct RegStore {
    const char *select;
    const char *insert;
    const char *typeParam;
    const char *textColumn; // also the text parameter of the insert
    bool sysReg;
};

constexpr RegStore kSysReg{"SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE ",
                           "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) "
                           "VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )",
                           "STYPE", "STEXT", true};
constexpr RegStore kAccReg{"SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE ",
                           "INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) "
                           "VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)",
                           "ATYPE", "ATEXT", false};

// The value of a key read under `type`; a missing key is created with `def`, which is then the
// value. bindKey sets the key parameters of either statement.
template <class BindKey>
RegValue ReadOrCreate(TIBQuery &q, const RegStore &store, BindKey bindKey, std::string_view type,
                      const std::string &def) {
    q.SetSQL(store.select);
    bindKey(q);
    q.Open();
    std::string text = def;
    if (!q.Eof()) {
        text = q.FieldByName(store.textColumn).AsString();
        q.Close();
    } else {
        q.SetSQL(store.insert);
        bindKey(q);
        q.ParamByName(store.typeParam).SetString(type);
        q.ParamByName(store.textColumn).SetString(def);
        q.ExecSQL();
    }
    return RegValueOf(type, text.empty() ? " " : text, store.sysReg);
}

std::int64_t Count(TIBQuery &q) {
    q.Open();
    const std::int64_t n = q.Eof() ? 0 : q.FieldByName("RECCNT").AsInt64();
    q.Close();
    return n;
}

// ---------------------------------------------------------------- blobs

std::string ReadWholeFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw Exception("ファイルを開けません。<" + path + ">");
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        throw Exception("ファイルを読み込めません。<" + path + ">");
    return s.str();
}

// WorkTempDir/accreg-<local time><ext>; a name already taken in the same second gets a number,
// so that an earlier caller's picture is never overwritten.
std::string PictureFilePath(const std::string &extension) {
    std::string folder = ExcludeTrailingBackslash(AppEnvironment.WorkTempDir);
    if (folder.empty())
        folder = std::filesystem::temp_directory_path().string();
    if (!EnsureFolder(folder))
        throw Exception("フォルダを作成できません。<" + folder + ">");
    const std::string stem = folder + "/accreg-" + FormatDateTime("yyyymmddhhnnss", Now());
    std::string path = stem + extension;
    for (int n = 1; std::filesystem::exists(path); ++n)
        path = stem + "-" + std::to_string(n) + extension;
    return path;
}

void WriteWholeFile(const std::string &path, const std::string &bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out)
        throw Exception("ファイルを書き込めません。<" + path + ">");
}

bool IsPictureType(const std::string &type) {
    return type == "画像" || type == "BMP" || type == "JPG";
}

} // namespace

// ---------------------------------------------------------------- value conversions

std::string RegAsText(const RegValue &value) {
    return std::visit(
        [](const auto &v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, std::string>)
                return v;
            else if constexpr (std::is_same_v<T, bool>)
                return v ? "True" : "False";
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return std::to_string(v);
            else if constexpr (std::is_same_v<T, Currency>)
                return CurrencyToText(v);
            else if constexpr (std::is_same_v<T, double>)
                return FormatReal(v);
            else if constexpr (std::is_same_v<T, RegDate>)
                return v.value == 0 ? std::string() : DateToStr(v.value);
            else
                return v.value == 0 ? std::string() : DateTimeText(v.value);
        },
        value);
}

bool RegAsBool(const RegValue &value) {
    if (const auto *b = std::get_if<bool>(&value))
        return *b;
    if (const auto *s = std::get_if<std::string>(&value))
        return AsciiUpper(std::string(PlatformTrim(*s))) == "TRUE" || ParseInt(*s).value_or(0) != 0;
    if (const auto *c = std::get_if<Currency>(&value))
        return !c->IsZero();
    return RegAsReal(value) != 0;
}

std::int32_t RegAsInt(const RegValue &value) {
    return std::visit(
        [](const auto &v) -> std::int32_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return 0;
            else if constexpr (std::is_same_v<T, std::string>)
                return ParseInt(v).value_or(0);
            else if constexpr (std::is_same_v<T, bool>)
                return v ? 1 : 0;
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return v;
            else if constexpr (std::is_same_v<T, Currency>)
                return static_cast<std::int32_t>(RoundYen(1, v).Yen());
            else if constexpr (std::is_same_v<T, double>)
                return std::isfinite(v) && std::fabs(v) < 2147483647.0
                           ? static_cast<std::int32_t>(std::lround(v))
                           : 0;
            else
                return static_cast<std::int32_t>(v.value);
        },
        value);
}

Currency RegAsCurrency(const RegValue &value) {
    return std::visit(
        [](const auto &v) -> Currency {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return {};
            else if constexpr (std::is_same_v<T, std::string>)
                return ParseCurrency(v).value_or(Currency{});
            else if constexpr (std::is_same_v<T, bool>)
                return Currency::FromYen(v ? 1 : 0);
            else if constexpr (std::is_same_v<T, std::int32_t>)
                return Currency::FromYen(v);
            else if constexpr (std::is_same_v<T, Currency>)
                return v;
            else if constexpr (std::is_same_v<T, double>)
                return ParseCurrency(FormatReal(v)).value_or(Currency{});
            else
                return ParseCurrency(FormatReal(v.value)).value_or(Currency{});
        },
        value);
}

TDate RegAsDate(const RegValue &value) {
    if (const auto *s = std::get_if<std::string>(&value))
        return TryStrToDate(*s).value_or(0);
    if (const auto *d = std::get_if<RegDate>(&value))
        return d->value;
    if (const auto *i = std::get_if<std::int32_t>(&value))
        return *i;
    if (const auto *dt = std::get_if<RegDateTime>(&value))
        return DateOf(dt->value);
    if (const auto *r = std::get_if<double>(&value))
        return DateOf(*r);
    return 0;
}

std::optional<std::string> RegTextOf(std::string_view type, const RegValue &value, bool sysReg) {
    if (type == kRegText)
        return RegAsText(value);
    if (type == kRegBool)
        return std::string(RegAsBool(value) ? "TRUE" : "FALSE");
    if (type == kRegDate) {
        const TDate d = RegAsDate(value);
        return d == 0 ? std::string() : DateToStr(d);
    }
    if (type == kRegInt)
        return std::to_string(RegAsInt(value));
    if (type == kRegCurrency)
        return CurrencyToText(RegAsCurrency(value));
    if (!sysReg && type == kRegReal)
        return FormatReal(RegAsReal(value));
    if (!sysReg && type == kRegDateTime) {
        const TDateTime dt = RegAsDateTime(value);
        return dt == 0 ? std::string() : DateTimeText(dt);
    }
    return std::nullopt;
}

RegValue RegValueOf(std::string_view type, const std::string &text, bool sysReg) {
    if (type == kRegText)
        return text;
    if (type == kRegBool)
        return sysReg ? text == "TRUE" : AsciiUpper(text) == "TRUE";
    if (type == kRegDate)
        return RegDate{TryStrToDate(text).value_or(0)};
    if (type == kRegInt)
        return ParseInt(text).value_or(0);
    if (type == kRegCurrency)
        return ParseCurrency(text).value_or(Currency{});
    if (!sysReg && type == kRegReal)
        return ParseReal(text).value_or(0.0);
    if (!sysReg && type == kRegDateTime)
        return RegDateTime{ParseDateTime(text).value_or(0)};
    return std::string(kRegDataTypeError);
}

// ---------------------------------------------------------------- SYSREG

bool funcGetSysReg(TDM &dm, const std::string &key, std::string_view type, RegValue &value,
                   int opcode, const std::string &def) {
    TIBQuery &q = dm.QueryDef;
    return Reported(q, Work::Writes, "TDM.funcGetSysReg", "システム共通変数の取得に失敗しました。",
                    [&] {
                        value = ReadOrCreate(
                            q, kSysReg,
                            [&](TIBQuery &s) {
                                s.ParamByName("OPCODE").SetInteger(opcode);
                                s.ParamByName("SCODE").SetString(key);
                            },
                            type, def);
                    });
}

bool GetSysRegValue(TDM &dm, const std::string &key, std::string_view type, RegValue &value,
                    const std::string &def) {
    return funcGetSysReg(dm, key, type, value, AppEnvironment.OperatorCode, def);
}

bool funcPutSysReg(TDM &dm, const std::string &key, std::string_view type, int opcode,
                   const RegValue &value) {
    TIBQuery &q = dm.QueryDef;
    return Reported(
        q, Work::Writes, "TDM.funcPutSysReg", "システム共通変数の保存に失敗しました。", [&] {
            q.SetSQL("SELECT COUNT(OPCODE) AS RECCNT FROM SYSREG WHERE OPCODE=:OPCODE AND "
                     "SCODE=:SCODE");
            q.ParamByName("OPCODE").SetInteger(opcode);
            q.ParamByName("SCODE").SetString(key);
            const bool exists = Count(q) != 0;
            if (exists) {
                q.SetSQL("UPDATE SYSREG SET STEXT=:STEXT WHERE OPCODE=:OPCODE AND SCODE=:SCODE ");
            } else {
                q.SetSQL("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) "
                         "VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )");
                q.ParamByName("STYPE").SetString(type);
            }
            q.ParamByName("OPCODE").SetInteger(opcode);
            q.ParamByName("SCODE").SetString(key);
            SetOptionalText(q.ParamByName("STEXT"), RegTextOf(type, value, true));
            q.ExecSQL();
        });
}

bool PutSysRegValue(TDM &dm, const std::string &key, std::string_view type, const RegValue &value) {
    return funcPutSysReg(dm, key, type, AppEnvironment.OperatorCode, value);
}

// ---------------------------------------------------------------- ACCREG

RegValue GetAccRegValue(TDM &dm, const std::string &group, const std::string &key,
                        std::string_view type, const std::string &def) {
    return OnDataQuery(dm, [&](TIBQuery &q) {
        return ReadOrCreate(
            q, kAccReg,
            [&](TIBQuery &s) {
                s.ParamByName("AGROUP").SetString(group);
                s.ParamByName("ACODE").SetString(key);
            },
            type, def);
    });
}

void PutAccRegValue(TDM &dm, const std::string &group, const std::string &key,
                    std::string_view type, const RegValue &value) {
    OnDataQuery(dm, [&](TIBQuery &q) {
        q.SetSQL("SELECT COUNT(AGROUP) AS RECCNT FROM ACCREG\n"
                 "WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)");
        q.ParamByName("AGROUP").SetString(group);
        q.ParamByName("ACODE").SetString(key);
        if (Count(q) != 0) {
            q.SetSQL("UPDATE ACCREG SET ATEXT=:ATEXT\nWHERE AGROUP=:AGROUP AND ACODE=:ACODE");
        } else {
            q.SetSQL("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT)\n"
                     "VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)");
            q.ParamByName("ATYPE").SetString(type);
        }
        q.ParamByName("AGROUP").SetString(group);
        q.ParamByName("ACODE").SetString(key);
        SetOptionalText(q.ParamByName("ATEXT"), RegTextOf(type, value, false));
        q.ExecSQL();
    });
}

void DeleteAccRegValue(TDM &dm, const std::string &group, const std::string &key) {
    OnDataQuery(dm, [&](TIBQuery &q) {
        q.SetSQL("DELETE FROM ACCREG\nWHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)");
        q.ParamByName("AGROUP").SetString(group);
        q.ParamByName("ACODE").SetString(key);
        q.ExecSQL();
    });
}

std::optional<std::string> GetAccRegBlob(TDM &dm, const std::string &group, const std::string &key,
                                         std::string &type) {
    return OnDataQuery(dm, [&](TIBQuery &q) -> std::optional<std::string> {
        q.SetSQL("SELECT FGROUP,FKEY,FTYPE,FVALUE FROM ACCREG_BLOB_BINARY\n"
                 "WHERE FGROUP=:FGROUP AND FKEY=:FKEY");
        q.ParamByName("FGROUP").SetString(group);
        q.ParamByName("FKEY").SetString(key);
        q.Open();
        if (q.Eof())
            return std::nullopt;
        type = q.FieldByName("FTYPE").AsString();
        const std::string bytes = q.FieldByName("FVALUE").AsBlob();
        if (type == "画像" || type == "BMP" || type == "JPG") {
            const std::string path = PictureFilePath(type == "JPG" ? ".jpg" : ".bmp");
            type = "画像";
            WriteWholeFile(path, bytes);
            return path;
        }
        if (type == "メモ") {
            const std::string memo = FromCp932(bytes);
            const auto lines = SplitLines(memo);
            std::string text;
            for (std::size_t i = 0; i < lines.size(); ++i)
                text.append(i ? "\r\n" : "").append(lines[i]);
            return text;
        }
        return std::nullopt;
    });
}

void PutAccRegBlob(TDM &dm, const std::string &group, const std::string &key,
                   const std::string &type, const std::string &value) {
    std::optional<std::string> bytes;
    if (IsPictureType(type)) {
        bytes = ReadWholeFile(value);
    } else if (type == "メモ") {
        std::string text;
        for (const std::string_view line : SplitLines(value))
            text.append(line).append("\r\n");
        bytes = ToCp932(text);
    }
    OnDataQuery(dm, [&](TIBQuery &q) {
        q.SetSQL("SELECT COUNT(FGROUP) AS RECCNT FROM ACCREG_BLOB_BINARY\n"
                 "WHERE (FGROUP=:FGROUP) AND (FKEY=:FKEY)");
        q.ParamByName("FGROUP").SetString(group);
        q.ParamByName("FKEY").SetString(key);
        if (Count(q) != 0)
            q.SetSQL("UPDATE ACCREG_BLOB_BINARY SET FTYPE=:FTYPE,FVALUE=:FVALUE\n"
                     "WHERE FGROUP=:FGROUP AND FKEY=:FKEY");
        else
            q.SetSQL("INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE,FVALUE)\n"
                     "VALUES(:FGROUP,:FKEY,:FTYPE,:FVALUE)");
        q.ParamByName("FGROUP").SetString(group);
        q.ParamByName("FKEY").SetString(key);
        q.ParamByName("FTYPE").SetString(type);
        if (bytes)
            q.ParamByName("FVALUE").SetBlob(*bytes);
        else
            q.ParamByName("FVALUE").SetNull();
        q.ExecSQL();
    });
}

// ---------------------------------------------------------------- SYSTEMINI

bool GetSysIni(TDM &dm, TSystemIniRec &rec) {
    rec.RESERVE1 = rec.RESERVE2 = rec.RESERVE3 = rec.RESERVE4 = rec.RESERVE5 = 0;
    rec.SSTR.clear();
    TIBQuery &q = dm.IBQSysDefGet;
    return Reported(
        q, Work::Writes, "TDM.GetSysIni",
        "システム情報の取得に失敗しました。\rアプリケーションを終了します。",
        [&] {
            q.SetSQL("SELECT RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR FROM SYSTEMINI\n"
                     "WHERE REC=:REC");
            q.ParamByName("REC").SetInteger(rec.REC);
            q.Open();
            if (q.Eof())
                return;
            TSystemIniRec row;
            row.REC = rec.REC;
            row.RESERVE1 = q.FieldByName("RESERVE1").AsInteger();
            row.RESERVE2 = q.FieldByName("RESERVE2").AsInteger();
            row.RESERVE3 = q.FieldByName("RESERVE3").AsInteger();
            row.RESERVE4 = q.FieldByName("RESERVE4").AsInteger();
            row.RESERVE5 = q.FieldByName("RESERVE5").AsInteger();
            row.SSTR = q.FieldByName("SSTR").AsBlobText();
            q.Next();
            if (q.Eof()) // REC is the key; more than one row leaves the record cleared
                rec = row;
        },
        true);
}

bool SetSysIni(TDM &dm, const TSystemIniRec &rec) {
    TIBQuery &q = dm.IBQSysDefPut;
    return Reported(
        q, Work::Writes, "TDM.SetSysIni",
        "システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。",
        [&] {
            q.SetSQL("SELECT COUNT(REC) AS RECCNT FROM SYSTEMINI\nWHERE REC=:REC");
            q.ParamByName("REC").SetInteger(rec.REC);
            if (Count(q) != 0)
                q.SetSQL("UPDATE SYSTEMINI SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,"
                         "RESERVE3=:RESERVE3,RESERVE4=:RESERVE4,RESERVE5=:RESERVE5,SSTR=:SSTR\n"
                         "WHERE REC=:REC");
            else
                q.SetSQL("INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,"
                         "SSTR)\nVALUES(:REC,:RESERVE1,:RESERVE2,:RESERVE3,:RESERVE4,:RESERVE5,"
                         ":SSTR)");
            q.ParamByName("REC").SetInteger(rec.REC);
            q.ParamByName("RESERVE1").SetInteger(rec.RESERVE1);
            q.ParamByName("RESERVE2").SetInteger(rec.RESERVE2);
            q.ParamByName("RESERVE3").SetInteger(rec.RESERVE3);
            q.ParamByName("RESERVE4").SetInteger(rec.RESERVE4);
            q.ParamByName("RESERVE5").SetInteger(rec.RESERVE5);
            q.ParamByName("SSTR").SetString(rec.SSTR);
            q.ExecSQL();
        },
        true);
}

// ---------------------------------------------------------------- system database version

void GetSysDbVersion(TDM &dm) {
    TIBSQL &q = dm.IBSQLDEF;
    TSysDbVersion v;
    try {
        TransactionScope tx(q.Transaction(), Work::Reads);
        CloseOnExit closer(q);
        q.SetSQL("SELECT MAJOR,MINOR1,MINOR2 FROM VERSION\n"
                 "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC");
        q.Open();
        if (!q.Eof())
            v = {q.FieldByName("MAJOR").AsInteger(), q.FieldByName("MINOR1").AsInteger(),
                 q.FieldByName("MINOR2").AsInteger()};
        q.Close();
        tx.Commit();
    } catch (const std::exception &) {
        v = {};
    }
    SysDbVersion = v;
}

void LoadEraTable(TDM &dm) {
    TIBSQL &q = dm.IBSQLDEF;
    TGengoArray eras;
    try {
        TransactionScope tx(q.Transaction(), Work::Reads);
        CloseOnExit closer(q);
        q.SetSQL("SELECT COUNT(*) AS RECCNT FROM GENGO");
        eras.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, Count(q))));
        q.SetSQL("SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO\n"
                 "ORDER BY YEAROFFSET DESC");
        for (q.Open(); !q.Eof(); q.Next())
            eras.push_back({q.FieldByName("GNAME").AsString(), q.FieldByName("GSIGN").AsString(),
                            q.FieldByName("STARTDATE").AsDate(),
                            q.FieldByName("YEAROFFSET").AsInteger()});
        q.Close();
        tx.Commit();
    } catch (const std::exception &) {
        // What was read stays; an empty table falls back to the built-in eras.
    }
    GengoArray = std::move(eras);
    if (GengoArray.empty())
        LoadDefaultEras();
}

} // namespace vestra

// ---------------------------------------------------------------- operator settings

namespace vestra {
namespace {

// Integer columns of SYSDEF in the order of the source product's UPDATE statement.
constexpr std::string_view kSysDefIntColumns[] = {
    "MFTop",
    "MFLeft",
    "MFWidth",
    "MFHeight",
    "LastMenu",
    "FontSize",
    "FontStyle",
    "FontCharSet",
    "FontHeight",
    "GridResize",
    "ShowHint",
    "GridMaxRow",
    "GridRsiz",
    "ClientColor",
    "ClientColor1",
    "ClientColor2",
    "ClientColor3",
    "ForeColor",
    "BorderColor",
    "ActiveColor",
    "ThruBorderColor",
    "ColHeaderColor",
    "FixedTopColor",
    "RowHeaderColor",
    "FixedLeftColor",
    "TotalColor",
    "NetColor1",
    "NetColor2",
    "PLineColor1",
    "PLineColor2",
    "PreviewZOOM",
    "PanelColor",
    "PanelBackColor",
    "MenuPrintSw",
    "HojWait",
    "DicSwitch",
    "DicTekAuto",
    "DicTorAuto",
    "DicUsednt",
    "DicType",
    "DicNum1",
    "DicNum2",
    "DicSortType",
    "ColHeaderGradColor1",
    "ColHeaderGradColor2",
    "ShowDataSentaku",
    "UserPrint",
    "SwkTotal",
    "SwkLine",
    "KingakuPlus",
    "ZeroPrint",
    "SankakuPlus",
    "TEK_AUTOUP",
    "TOR_AUTOUP",
    "Reserve1",
    "Reserve2",
    "Reserve3",
    "Reserve4",
    "Reserve5",
};

// From ClientColor on, each column has a line of its own in the UPDATE statement.
constexpr std::size_t kFirstLineColumn = 13;

constexpr int kReserve2Flags = 2;
constexpr int kReserve4Flags = 11;

// How the default of a common variable is found.
enum class VarRule {
    Plain,         // the default of the edition
    OemOnly,       // read and written only in the partner edition
    GroupWide,     // read for the group-wide operator code, never written back
    NotWritten,    // read, never written back
    ForcedOne,     // 1 unless the partner edition
    CurrentValue,  // the value the setting has now
    LedgerBalance, // flag 7 of Reserve4 (1 in the partner edition)
};

struct CommonVar {
    const char *key;
    bool text;
    const char *def;
    const char *oemDef;
    VarRule rule = VarRule::Plain;
};

// The common variables of the operator settings, in reading order.
const CommonVar kCommonVars[] = {
    {"次項目移動区分", false, "1", "1", VarRule::OemOnly},
    {"科目コード桁数", false, "0", "0", VarRule::OemOnly},
    {"補助コード桁数", false, "0", "0", VarRule::OemOnly},
    {"部門コード桁数", false, "1", "1", VarRule::OemOnly},
    {"仕訳日付フォーカス", false, "1", "1", VarRule::OemOnly},
    {"元帳１行出力区分", false, "0", "0", VarRule::OemOnly},
    {"元帳付箋マーク出力区", false, "0", "0", VarRule::OemOnly},
    {"連想辞書抽出条件区分", false, "1", "1", VarRule::OemOnly},
    {"元帳最終行残高出力区", false, "0", "1", VarRule::LedgerBalance},
    {"試算表集計出力区分", false, "0", "1"},
    {"元帳タイトル出力区分", false, "0", "1"},
    {"試算表ＢＳ改ページ区", false, "1", "0"},
    {"試算表タイトル出力区", false, "0", "1"},
    {"試算表期間出力区分", false, "0", "1"},
    {"試算表タイトル", true, "試　算　表", "試　算　表"},
    {"２期試算表タイトル", true, "２期比較試算表", "２期比較試算表"},
    {"全科目ＢＳタイトル", true, "資産・負債・純資産", "資産・負債・純資産"},
    {"全科目資産タイトル", true, "資産の部", "資産の部"},
    {"全科目負債タイトル", true, "負債・純資産の部", "負債・純資産の部"},
    {"全科目ＰＬタイトル", true, "損益", "損益"},
    {"定形A4資産タイトル", true, "資産の部", "資産の部"},
    {"定形A4負債タイトル", true, "負債・純資産の部", "負債・純資産の部"},
    {"定形A4ＰＬタイトル", true, "損益", "損益"},
    {"定形A4販売費タイトル", true, "販売費・一般管理費", "販売費・一般管理費"},
    {"定形A3ＢＳタイトル", true, "資産・負債・純資産", "資産・負債・純資産"},
    {"定形A3ＰＬタイトル", true, "損益", "損益"},
    {"データ破損チェック区", false, "1", "1", VarRule::GroupWide},
    {"サーバのデータの場所", false, "0", "0"},
    {"摘要項目の編集モード", false, "0", "0"},
    {"摘要項目の入力区分", false, "0", "0"},
    {"取引先項目の入力区分", false, "0", "0"},
    {"裏面の罫線印刷区分", false, "0", "0"},
    {"消費税コード印刷区分", false, "1", "1", VarRule::ForcedOne},
    {"決算書手形相殺区分", false, "0", "0"},
    {"決算書販売費組入区分", false, "0", "0"},
    {"試算表行数調整区分", false, "0", "0", VarRule::NotWritten},
    {"連想辞書コード入力区", false, "0", "0"},
    {"連想辞書リスト並び順", false, "0", "0"},
    {"元帳付箋マーク出力区", false, "0", "0", VarRule::CurrentValue},
    {"摘要＿辞書開く区分", false, "1", "1"},
    {"摘要＿連想開く区分", false, "0", "0"},
    {"摘要＿自動開く区分", false, "0", "0"},
    {"摘要＿入力なし区分", false, "0", "0"},
    {"取引先＿辞書開く区分", false, "1", "1"},
    {"取引先＿連想開く区分", false, "0", "0"},
    {"取引先＿自動開く区分", false, "0", "0"},
    {"取引先＿入力なし区分", false, "0", "0"},
    {"試算表製造集計行出区", false, "1", "1"},
};

struct NewOperatorVar {
    const char *key;
    int value;
};

// SYSREG rows every new operator gets; the partner edition then overwrites some of them.
const NewOperatorVar kNewOperatorVars[] = {
    {"摘要＿辞書開く区分", 1},   {"摘要＿連想開く区分", 0},   {"摘要＿自動開く区分", 1},
    {"摘要＿入力なし区分", 0},   {"取引先＿辞書開く区分", 1}, {"取引先＿連想開く区分", 0},
    {"取引先＿自動開く区分", 1}, {"取引先＿入力なし区分", 0},
};
const NewOperatorVar kNewOperatorOemVars[] = {
    {"次項目移動区分", 1},       {"科目コード桁数", 0},       {"補助コード桁数", 0},
    {"部門コード桁数", 1},       {"仕訳日付フォーカス", 1},   {"元帳最終行残高出力区", 1},
    {"試算表集計出力区分", 1},   {"元帳１行出力区分", 0},     {"元帳付箋マーク出力区", 0},
    {"連想辞書抽出条件区分", 1}, {"摘要＿辞書開く区分", 0},   {"摘要＿連想開く区分", 1},
    {"摘要＿自動開く区分", 1},   {"摘要＿入力なし区分", 0},   {"取引先＿辞書開く区分", 1},
    {"取引先＿連想開く区分", 0}, {"取引先＿自動開く区分", 0}, {"取引先＿入力なし区分", 0},
};

const char *const kGetSysDefMessage =
    "システム情報の取得に失敗しました。\rアプリケーションを終了します。";
const char *const kPutSysDefMessage =
    "システム情報の書き込みに失敗しました。\r現在のシステム設定は保存されません。";

bool Oem() {
    return OemEdition != 0;
}

void InsertSysDefDefaults(TDM &dm) {
    TIBQuery &q = dm.IBQSysDefPut;
    q.SetSQL("INSERT INTO SYSDEF(OPCODE,SankakuPlus,ColHeaderColor,ColHeaderGradColor1,"
             "ColHeaderGradColor2,\n"
             "ClientColor,ClientColor1,ClientColor2,TotalColor,ActiveColor,NetColor1,NetColor2,"
             "PLineColor1,PLineColor2,DICSWITCH,DicTekAuto,DicTorAuto)\n"
             "VALUES(:OPCODE,1,:ColHeaderColor,:ColHeaderGradColor1,:ColHeaderGradColor2,\n"
             ":ClientColor,:ClientColor1,:ClientColor2,:TotalColor,:ActiveColor,:NetColor1,"
             ":NetColor2,:PLineColor1,:PLineColor2,:DICSWITCH,:DicTekAuto,:DicTorAuto)");
    const bool oem = Oem();
    const std::pair<const char *, std::int32_t> values[] = {
        {"OPCODE", AppEnvironment.OperatorCode},
        {"ColHeaderColor", 14408667},
        {"ColHeaderGradColor1", 16777215},
        {"ColHeaderGradColor2", 14408667},
        {"ClientColor", 16777215},
        {"ClientColor1", 16777215},
        {"ClientColor2", ProductConstants.ClientColor2},
        {"TotalColor", ProductConstants.TotalColor},
        {"ActiveColor", ProductConstants.ActiveColor},
        {"NetColor1", 14155735},
        {"NetColor2", 14155735},
        {"PLineColor1", 30976},
        {"PLineColor2", 30976},
        {"DICSWITCH", oem ? 2 : 0},
        {"DicTekAuto", oem ? 2 : 1},
        {"DicTorAuto", oem ? 0 : 1},
    };
    for (const auto &[name, value] : values)
        q.ParamByName(name).SetInteger(value);
    q.ExecSQL();
    for (const auto &v : kNewOperatorVars)
        PutSysRegValue(dm, v.key, kRegInt, std::int32_t{v.value});
    if (oem)
        for (const auto &v : kNewOperatorOemVars)
            PutSysRegValue(dm, v.key, kRegInt, std::int32_t{v.value});
}

void OpenSysDef(TIBQuery &q) {
    q.SetSQL("SELECT * FROM SYSDEF WHERE OPCODE=:OPCODE");
    q.ParamByName("OPCODE").SetInteger(AppEnvironment.OperatorCode);
    q.Open();
}

void ReadSysDefRow(TIBQuery &q, TOperatorSettings &s, std::string &dataDir) {
    dataDir = q.FieldByName("DataDir").AsString();
    s.PrinterName = q.FieldByName("PrinterName").AsString();
    s.FontName = q.FieldByName("FontName").AsString();
    s.ZenkaiDrive = q.FieldByName("ZenkaiDrive").AsString();
    s.SSTR = q.FieldByName("SSTR").AsBlobText();
    for (std::string_view column : kSysDefIntColumns)
        s.Ints[std::string(column)] = q.FieldByName(column).AsInteger();
    if (s.Ints["ColHeaderGradColor1"] == 0)
        s.Ints["ColHeaderGradColor1"] = 16777215;
    if (s.Ints["ColHeaderGradColor2"] == 0)
        s.Ints["ColHeaderGradColor2"] = 12303291;
    const std::int32_t r2 = s.Ints["Reserve2"];
    const std::int32_t r4 = s.Ints["Reserve4"];
    for (int k = 0; k < kReserve2Flags; ++k)
        s.Reserve2Flags[k] = (r2 >> k) & 1;
    for (int k = 0; k < kReserve4Flags; ++k)
        s.Reserve4Flags[k] = (r4 >> k) & 1;
    s.Reserve4Choice = s.Reserve4Flags[4] ? 1 : s.Reserve4Flags[5] ? 2 : 0;
}

// The flags back into their columns; bits above the flags keep what was read.
void PackFlags(TOperatorSettings &s) {
    std::uint32_t r2 =
        static_cast<std::uint32_t>(s.Int("Reserve2")) & ~((1u << kReserve2Flags) - 1);
    std::uint32_t r4 =
        static_cast<std::uint32_t>(s.Int("Reserve4")) & ~((1u << kReserve4Flags) - 1);
    for (int k = 0; k < kReserve2Flags; ++k)
        r2 |= std::uint32_t{s.Reserve2Flags[k]} << k;
    auto flags4 = s.Reserve4Flags;
    flags4[4] = s.Reserve4Choice == 1;
    flags4[5] = s.Reserve4Choice == 2;
    for (int k = 0; k < kReserve4Flags; ++k)
        r4 |= std::uint32_t{flags4[k]} << k;
    s.Ints["Reserve2"] = static_cast<std::int32_t>(r2);
    s.Ints["Reserve4"] = static_cast<std::int32_t>(r4);
}

// The packed columns other layers read their flags from (branch printing, era display).
void CopyReserves(const TOperatorSettings &s) {
    AppEnvironment.Reserve1 = s.Int("Reserve1");
    AppEnvironment.Reserve2 = s.Int("Reserve2");
    AppEnvironment.Reserve3 = s.Int("Reserve3");
    AppEnvironment.Reserve4 = s.Int("Reserve4");
}

// "NAME=value" lines of SYSTEMINI row 10.
std::string IniLineValue(const std::string &text, std::string_view name) {
    for (const std::string_view line : SplitLines(text)) {
        const auto eq = line.find('=');
        if (eq != std::string_view::npos && line.substr(0, eq) == name)
            return std::string(line.substr(eq + 1));
    }
    return {};
}

void ReadSystemRows(TDM &dm, TOperatorSettings &s) {
    TSystemIniRec office;
    office.REC = 10;
    if (GetSysIni(dm, office)) {
        s.OfficeName = IniLineValue(office.SSTR, "NAME");
        s.OfficeAddress = IniLineValue(office.SSTR, "JYUSHO");
        s.OfficeTel = IniLineValue(office.SSTR, "TEL");
        s.OfficeReserve = {office.RESERVE1, office.RESERVE2, office.RESERVE3};
    }
    TSystemIniRec rights;
    rights.REC = 20;
    s.RightsCheckOff = GetSysIni(dm, rights) ? rights.RESERVE1 : 0;
}

std::string DefaultOf(const CommonVar &v, const TOperatorSettings &s) {
    switch (v.rule) {
    case VarRule::LedgerBalance:
        return Oem() || s.Reserve4Flags[6] ? "1" : "0";
    case VarRule::CurrentValue: {
        const auto it = s.CommonVars.find(v.key);
        return it == s.CommonVars.end() ? v.def : RegAsText(it->second);
    }
    default:
        return Oem() ? v.oemDef : v.def;
    }
}

void ReadCommonVars(TDM &dm, TOperatorSettings &s) {
    for (const auto &v : kCommonVars) {
        if (v.rule == VarRule::OemOnly && !Oem())
            continue;
        const std::string_view type = v.text ? kRegText : kRegInt;
        const int opcode = v.rule == VarRule::GroupWide ? AppEnvironment.GroupId * 10000 + 9999
                                                        : AppEnvironment.OperatorCode;
        RegValue value;
        if (!funcGetSysReg(dm, v.key, type, value, opcode, DefaultOf(v, s)))
            continue;
        if (v.rule == VarRule::ForcedOne && !Oem())
            value = std::int32_t{1};
        s.CommonVars[v.key] = std::move(value);
    }
}

void WriteCommonVars(TDM &dm, const TOperatorSettings &s) {
    for (const auto &v : kCommonVars) {
        if ((v.rule == VarRule::OemOnly && !Oem()) || v.rule == VarRule::GroupWide ||
            v.rule == VarRule::NotWritten)
            continue;
        const auto it = s.CommonVars.find(v.key);
        if (it != s.CommonVars.end())
            PutSysRegValue(dm, v.key, v.text ? kRegText : kRegInt, it->second);
    }
}

std::string SysDefUpdateSql() {
    std::string sql = "UPDATE SYSDEF SET\n"
                      "DataDir=:DataDir,\n"
                      "PrinterName=:PrinterName,\n"
                      "MFTop=:MFTop,MFLeft=:MFLeft,MFWidth=:MFWidth,MFHeight=:MFHeight,\n"
                      "LastMenu=:LastMenu,\n"
                      "FontName=:FontName,FontSize=:FontSize,FontStyle=:FontStyle,"
                      "FontCharset=:FontCharset,\n"
                      "FontHeight=:FontHeight,\n"
                      "GridResize=:GridResize,\n"
                      "ShowHint=:ShowHint,\n"
                      "GridMaxRow=:GridMaxRow,\n"
                      "GridRsiz=:GridRsiz,\n";
    // Shouhyou is left out: the source product keeps a value there that this system never reads.
    for (std::size_t i = kFirstLineColumn; i < std::size(kSysDefIntColumns); ++i) {
        const std::string column(kSysDefIntColumns[i]);
        sql += column + "=:" + column + ",\n";
        if (column == "ShowDataSentaku")
            sql += "ZenkaiDrive=:ZenkaiDrive,\n";
    }
    return sql + "SSTR=:SSTR\nWHERE OPCODE=:OPCODE";
}

} // namespace

std::int32_t TOperatorSettings::Int(std::string_view column) const {
    const auto it = Ints.find(column);
    return it == Ints.end() ? 0 : it->second;
}

int TOperatorSettings::CommonInt(std::string_view key) const {
    const auto it = CommonVars.find(key);
    return it == CommonVars.end() ? 0 : RegAsInt(it->second);
}

int TOperatorSettings::DataDamageCheck() const {
    return CommonInt("データ破損チェック区");
}
int TOperatorSettings::ServerDataLocation() const {
    return CommonInt("サーバのデータの場所");
}

bool fnGetSysDef(TDM &dm) {
    TOperatorSettings s = OperatorSettings;
    std::string dataDir;
    try {
        TransactionScope t(dm.IBTransactionDEF, Work::Writes);
        TIBQuery &q = dm.IBQSysDefGet;
        {
            CloseOnExit closer(q);
            OpenSysDef(q);
            if (q.Eof()) {
                q.Close();
                InsertSysDefDefaults(dm);
                OpenSysDef(q);
                if (q.Eof())
                    throw Exception("SYSDEF: OPCODE=" +
                                    std::to_string(AppEnvironment.OperatorCode));
            }
            ReadSysDefRow(q, s, dataDir);
        }
        ReadSystemRows(dm, s);
        ReadCommonVars(dm, s);
        GetSysDbVersion(dm);
        t.Commit();
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDM.fnGetSysDef", kGetSysDefMessage, true);
        return false;
    } catch (const std::exception &e) {
        ShowErrorDetail(kGetSysDefMessage, e.what());
        return false;
    }
    s.Loaded = true;
    OperatorSettings = std::move(s);
    AppEnvironment.DataPath = dataDir;
    AppEnvironment.AutoShareMode = OperatorSettings.Reserve2Flags[0] ? 1 : 0;
    CopyReserves(OperatorSettings);
    dm.DataDamageCheck = OperatorSettings.DataDamageCheck();
    if (ApplyOperatorFont)
        ApplyOperatorFont(OperatorSettings);
    return true;
}

bool fnPutSysDef(TDM &dm) {
    if (!OperatorSettings.Loaded) {
        // Writing settings never read would overwrite the operator's row with zeros.
        ShowErrorDetail(kPutSysDefMessage, "SYSDEF: not read");
        return false;
    }
    TOperatorSettings &s = OperatorSettings;
    s.Reserve2Flags[0] = AppEnvironment.AutoShareMode != 0;
    PackFlags(s);
    CopyReserves(s);
    try {
        TransactionScope t(dm.IBTransactionDEF, Work::Writes);
        TIBQuery &q = dm.IBQSysDefPut;
        q.SetSQL(SysDefUpdateSql());
        q.ParamByName("DataDir").SetString(AppEnvironment.DataPath);
        q.ParamByName("PrinterName").SetString(s.PrinterName);
        q.ParamByName("FontName").SetString(s.FontName);
        q.ParamByName("ZenkaiDrive").SetString(s.ZenkaiDrive);
        q.ParamByName("SSTR").SetString(s.SSTR);
        q.ParamByName("OPCODE").SetInteger(AppEnvironment.OperatorCode);
        for (std::string_view column : kSysDefIntColumns)
            q.ParamByName(column).SetInteger(s.Int(column));
        q.ExecSQL();
        t.Commit();
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDM.fnPutSysDef", kPutSysDefMessage, true);
        return false;
    } catch (const std::exception &e) {
        ShowErrorDetail(kPutSysDefMessage, e.what());
        return false;
    }
    WriteCommonVars(dm, s);
    return true;
}

} // namespace vestra
