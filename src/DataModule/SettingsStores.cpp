#include "DataModule/SettingsStores.h"

#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"
#include "appinfo/SystemDef.h"
#include "util/Cp932.h"
#include "util/Exception.h"
#include "util/FileUtils.h"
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

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

std::string Upper(std::string s) {
    for (char &c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The platform's integer reader: decimal, or hex after "$" or "0x".
std::optional<std::int32_t> ParseInt(std::string_view text) {
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.starts_with("$")) {
        base = 16;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        base = 16;
        text.remove_prefix(2);
    }
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    v = negative ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

std::optional<double> ParseReal(std::string_view text) {
    text = TrimBlanks(text);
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
    text = TrimBlanks(text);
    const auto blank = text.find(' ');
    const auto date = TryStrToDate(text.substr(0, blank));
    if (!date)
        return std::nullopt;
    if (blank == std::string_view::npos)
        return static_cast<TDateTime>(*date);
    int parts[3] = {0, 0, 0};
    int count = 0;
    std::string_view rest = TrimBlanks(text.substr(blank));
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

using Work = TransactionScope::Work;

// Closes a statement's result set when the work leaves, before its transaction ends.
class CloseOnExit {
public:
    explicit CloseOnExit(TIBQuery &q) noexcept : q_(q) {}
    ~CloseOnExit() { q_.Close(); }
    CloseOnExit(const CloseOnExit &) = delete;
    CloseOnExit &operator=(const CloseOnExit &) = delete;

private:
    TIBQuery &q_;
};

// Keeps the prepared statement when the text is the same.
void UseSql(TIBQuery &q, const std::string &sql) {
    q.Close();
    if (q.SQL() != sql)
        q.SetSQL(sql);
}

void SetOptionalText(fb::Param p, const std::optional<std::string> &text) {
    if (text)
        p.SetString(*text);
    else
        p.SetNull();
}

// Runs work on a statement of the system database under the transaction discipline: database
// errors are reported with the operation's name and message (reconnection allowed), other errors
// shown with their text. Inside a caller's transaction a failure propagates when
// `propagateInCallerTx` is set.
template <class Body>
bool Reported(TIBQuery &q, Work work, const char *operation, const std::string &message,
              Body &&body, bool propagateInCallerTx = false) {
    const bool callerTx = q.Transaction().Active();
    try {
        TransactionScope tx(q.Transaction(), work);
        CloseOnExit closer(q);
        body();
        q.Close();
        tx.Commit();
        return true;
    } catch (const fb::FbError &e) {
        if (callerTx && propagateInCallerTx)
            throw;
        ReportDbError(e, operation, message, true);
    } catch (const std::exception &e) {
        if (callerTx && propagateInCallerTx)
            throw;
        ShowErrorDetail(message, e.what());
    }
    return false;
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

std::int64_t Count(TIBQuery &q) {
    q.Open();
    const std::int64_t n = q.Eof() ? 0 : q.FieldByName("RECCNT").AsInt64();
    q.Close();
    return n;
}

// ---------------------------------------------------------------- blobs

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return lines;
}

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
        return Upper(std::string(TrimBlanks(*s))) == "TRUE" || ParseInt(*s).value_or(0) != 0;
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
        return sysReg ? text == "TRUE" : Upper(text) == "TRUE";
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
    return Reported(
        q, Work::Writes, "TDM.funcGetSysReg", "システム共通変数の取得に失敗しました。", [&] {
            UseSql(q, "SELECT STEXT FROM SYSREG WHERE OPCODE=:OPCODE AND SCODE=:SCODE ");
            q.ParamByName("OPCODE").SetInteger(opcode);
            q.ParamByName("SCODE").SetString(key);
            q.Open();
            std::string text = def;
            if (!q.Eof()) {
                text = q.FieldByName("STEXT").AsString();
                q.Close();
            } else {
                UseSql(q, "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) "
                          "VALUES(:OPCODE,:SCODE,:STYPE,:STEXT )");
                q.ParamByName("OPCODE").SetInteger(opcode);
                q.ParamByName("SCODE").SetString(key);
                q.ParamByName("STYPE").SetString(type);
                q.ParamByName("STEXT").SetString(def);
                q.ExecSQL();
            }
            value = RegValueOf(type, text.empty() ? " " : text, true);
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
            UseSql(q, "SELECT COUNT(OPCODE) AS RECCNT FROM SYSREG WHERE OPCODE=:OPCODE AND "
                      "SCODE=:SCODE");
            q.ParamByName("OPCODE").SetInteger(opcode);
            q.ParamByName("SCODE").SetString(key);
            const bool exists = Count(q) != 0;
            if (exists) {
                UseSql(q, "UPDATE SYSREG SET STEXT=:STEXT WHERE OPCODE=:OPCODE AND SCODE=:SCODE ");
            } else {
                UseSql(q, "INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) "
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
        q.SetSQL("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE ");
        q.ParamByName("AGROUP").SetString(group);
        q.ParamByName("ACODE").SetString(key);
        q.Open();
        std::string text = def;
        if (!q.Eof()) {
            text = q.FieldByName("ATEXT").AsString();
            q.Close();
        } else {
            q.SetSQL("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) "
                     "VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)");
            q.ParamByName("AGROUP").SetString(group);
            q.ParamByName("ACODE").SetString(key);
            q.ParamByName("ATYPE").SetString(type);
            q.ParamByName("ATEXT").SetString(def);
            q.ExecSQL();
        }
        return RegValueOf(type, text.empty() ? " " : text, false);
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
            const auto lines = SplitLines(FromCp932(bytes));
            std::string text;
            for (std::size_t i = 0; i < lines.size(); ++i)
                text += (i ? "\r\n" : "") + lines[i];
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
        for (const auto &line : SplitLines(value))
            text += line + "\r\n";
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
            UseSql(q, "SELECT RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,SSTR FROM SYSTEMINI\n"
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
            UseSql(q, "SELECT COUNT(REC) AS RECCNT FROM SYSTEMINI\nWHERE REC=:REC");
            q.ParamByName("REC").SetInteger(rec.REC);
            if (Count(q) != 0)
                UseSql(q, "UPDATE SYSTEMINI SET RESERVE1=:RESERVE1,RESERVE2=:RESERVE2,"
                          "RESERVE3=:RESERVE3,RESERVE4=:RESERVE4,RESERVE5=:RESERVE5,SSTR=:SSTR\n"
                          "WHERE REC=:REC");
            else
                UseSql(q, "INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,RESERVE3,RESERVE4,RESERVE5,"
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
        UseSql(q, "SELECT MAJOR,MINOR1,MINOR2 FROM VERSION\n"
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
        UseSql(q, "SELECT COUNT(*) AS RECCNT FROM GENGO");
        eras.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, Count(q))));
        UseSql(q, "SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO\n"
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
