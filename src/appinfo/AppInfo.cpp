#include "appinfo/AppInfo.h"

#include "util/IniFile.h"

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <unistd.h>

namespace vestra {

TProductConstants ProductConstants;

namespace {

std::optional<int> ParseDecimal(const std::string &text) {
    std::string_view s = text;
    const bool negative = !s.empty() && s.front() == '-';
    if (!s.empty() && (s.front() == '-' || s.front() == '+'))
        s.remove_prefix(1);
    if (s.empty() || s.size() > 10 ||
        !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = std::stoll(std::string(s));
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// Reads the sections in the order of the file's documentation; every value with an empty default.
class Reader {
public:
    Reader(const TIniFile &ini, const char *section) : ini_(ini), section_(section) {}
    void Text(const char *key, std::string &field) const {
        field = ini_.ReadString(section_, key, "");
    }
    void Integer(const char *key, int &field, int whenNoNumber = 0) const {
        field = ParseDecimal(ini_.ReadString(section_, key, "")).value_or(whenNoNumber);
    }

private:
    const TIniFile &ini_;
    const char *section_;
};

void ReadRecord(const TIniFile &ini, TAppInfoRec &rec) {
    auto &a = rec.Application;
    const Reader app(ini, "Application");
    app.Text("Since", a.Since);
    app.Text("RegKey", a.RegKey);
    app.Text("Uzo", a.Uzo);
    app.Text("UzoAlias", a.UzoAlias);
    app.Integer("VerMajorDiff", a.VerMajorDiff);
    app.Integer("VerMinorDiff", a.VerMinorDiff);
    app.Integer("VerRevDiff", a.VerRevDiff);
    app.Text("VerTest", a.VerTest);
    app.Integer("OptionBlind", a.OptionBlind);
    app.Text("OptionURL", a.OptionURL);
    app.Integer("SuitochoBlind", a.SuitochoBlind);
    app.Text("TusinServer", a.TusinServer);
    app.Text("CloudServer", a.CloudServer);

    auto &c = rec.Company;
    const Reader company(ini, "Company");
    company.Text("Name", c.Name);
    company.Text("ZipCode", c.ZipCode);
    company.Text("Addr", c.Addr);
    company.Text("TEL", c.TEL);
    company.Text("FAX", c.FAX);
    company.Text("Mail", c.Mail);
    company.Text("URL", c.URL);

    auto &z = rec.Zaimu;
    const Reader zaimu(ini, "Zaimu");
    zaimu.Text("AppName", z.AppName);
    zaimu.Text("AppTitle", z.AppTitle);
    zaimu.Text("AppTitle_CL", z.AppTitle_CL);
    zaimu.Text("RegKey", z.RegKey);
    zaimu.Text("HomeDir", z.HomeDir);
    zaimu.Text("ShareDir", z.ShareDir);
    zaimu.Text("ServerDir", z.ServerDir);
    zaimu.Text("ServerTempDir", z.ServerTempDir);
    zaimu.Text("DataDefFile", z.DataDefFile);
    zaimu.Text("DataFile", z.DataFile);
    zaimu.Text("DataBackupFile", z.DataBackupFile);
    zaimu.Text("DataInitFile", z.DataInitFile);
    zaimu.Text("DataIniFile", z.DataIniFile);
    zaimu.Integer("DataListCnt", z.DataListCnt, 120);

    const Reader echobo(ini, "EChobo");
    echobo.Text("AppTitle", rec.EChobo.AppTitle);
    echobo.Text("DataDir", rec.EChobo.DataDir);
    echobo.Text("WriteDirFmt", rec.EChobo.WriteDirFmt);

    const Reader kanri(ini, "Kanri");
    kanri.Text("AppTitle", rec.Kanri.AppTitle);
    kanri.Text("RegKey", rec.Kanri.RegKey);
    kanri.Text("HomeDir", rec.Kanri.HomeDir);

    const Reader suitocho(ini, "Suitocho");
    suitocho.Text("AppTitle", rec.Suitocho.AppTitle);
    suitocho.Text("RegKey", rec.Suitocho.RegKey);
    suitocho.Text("DataDir", rec.Suitocho.DataDir);
    suitocho.Text("DataBackupFile", rec.Suitocho.DataBackupFile);

    auto &m = rec.Menu;
    const Reader menu(ini, "Menu");
    menu.Text("DataCon", m.DataCon);
    menu.Text("DataCon01", m.DataCon01);
    menu.Text("DataCon02", m.DataCon02);
    menu.Text("DataCon03", m.DataCon03);
    menu.Text("DataConUzo01", m.DataConUzo01);
    menu.Text("DataConUzo02", m.DataConUzo02);
}

// The ini reader reads an unreadable file as empty; here that must be an error, not "no OEM".
bool CanRead(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char byte;
    const bool ok = ::read(fd, &byte, 1) >= 0;
    ::close(fd);
    return ok;
}

std::string FolderPath(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

} // namespace

TAppInfoRec DefaultAppInfo() {
    TAppInfoRec r;
    r.Application = {"-",
                     "2009-2019",
                     "\\SOFTWARE\\Halvoret",
                     "ハルヴォレット会計ステーション",
                     "会計ステーション",
                     0,
                     0,
                     0,
                     "",
                     0,
                     "https://www.halvoret.example/option/",
                     0,
                     "relay.halvoret.example",
                     "cloud.halvoret.example"};
    r.Company = {"株式会社ハルヴォレット",       "", "", "", "", "support@halvoret.example",
                 "https://www.halvoret.example/"};
    r.Zaimu = {"tlzaimu",
               "トルヴェイン財務",
               "顧問先版",
               "TOLVANEZAIMU",
               "halvoret\\tolvanezaimu",
               "tolvanezaimu",
               "\\tolvanezaimu\\data",
               "\\tolvanezaimu\\temp",
               "tlaccdef.fdb",
               "tlacc.fdb",
               "tlacc.fbk",
               "acc%d.gbk",
               "tlacc.ini",
               120};
    r.EChobo = {"電子帳簿", "echobo", "echobo%.2d"};
    r.Kanri = {"トルヴェイン管理", "TOLVANEKANRI", "halvoret\\tolvanezaimu"};
    r.Suitocho = {"トルヴェイン出納帳", "TOLVANESUITOCHO", "suitocho", "suitocho.fbk"};
    r.Menu = {"データ通信",
              "データ送信",
              "データ受信",
              "通信設定",
              "会計ステーションへ送信",
              "会計ステーションから受信"};
    return r;
}

std::string AppInfoPath(const std::string &exePath) {
    const std::size_t slash = exePath.rfind('/');
    return slash == std::string::npos ? AppInfoFileName
                                      : exePath.substr(0, slash + 1) + AppInfoFileName;
}

int ReadAppInfo(const std::string &exePath, TAppInfoRec &rec) {
    const std::string path = AppInfoPath(exePath);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return AppInfoMissing;
    try {
        if (!CanRead(path))
            return AppInfoReadError;
        const TIniFile ini(path);
        rec.Application.OEM = ini.ReadString("Application", "OEM", "");
        if (rec.Application.OEM.empty()) {
            rec = DefaultAppInfo();
            return AppInfoNoOem;
        }
        ReadRecord(ini, rec);
        return AppInfoRead;
    } catch (const std::exception &) {
        return AppInfoReadError;
    }
}

std::string FormatInitFileName(const std::string &pattern, int number) {
    std::string name = pattern;
    const std::size_t at = name.find("%d");
    if (at != std::string::npos)
        name.replace(at, 2, std::to_string(number));
    return name;
}

void CopyProductConstants(const TAppInfoRec &rec, bool oemEdition) {
    TProductConstants &p = ProductConstants;
    p.CompanyName = rec.Company.Name;
    p.CompanyURL = rec.Company.URL;
    p.OptionURL = rec.Application.OptionURL;
    p.Since = rec.Application.Since;
    p.AppName = rec.Zaimu.AppName;
    p.AppTitle = rec.Zaimu.AppTitle;
    p.RegKey = rec.Application.RegKey;
    p.ProductRegKey = rec.Zaimu.RegKey;
    p.HomeDir = FolderPath(rec.Zaimu.HomeDir);
    p.ShareDir = rec.Zaimu.ShareDir;
    p.ServerDir = FolderPath(rec.Zaimu.ServerDir);
    p.ServerTempDir = FolderPath(rec.Zaimu.ServerTempDir);
    p.DataDefFile = rec.Zaimu.DataDefFile;
    p.DataFile = rec.Zaimu.DataFile;
    p.DataBackupFile = rec.Zaimu.DataBackupFile;
    p.DataIniFile = rec.Zaimu.DataIniFile;
    p.DataInitFile11 = FormatInitFileName(rec.Zaimu.DataInitFile, 11);
    p.DataInitFile21 = FormatInitFileName(rec.Zaimu.DataInitFile, 21);
    p.DataInitFile22 = FormatInitFileName(rec.Zaimu.DataInitFile, 22);
    p.DataInitFile23 = FormatInitFileName(rec.Zaimu.DataInitFile, 23);
    p.DataInitFile31 = FormatInitFileName(rec.Zaimu.DataInitFile, 31);
    p.EChoboDataDir = FolderPath(rec.EChobo.DataDir);
    p.KanriHomeDir = FolderPath(rec.Kanri.HomeDir);
    p.SuitochoDataDir = FolderPath(rec.Suitocho.DataDir);
    p.SuitochoBackupFile = rec.Suitocho.DataBackupFile;
    p.OptionsHidden = rec.Application.OptionBlind == 1;
    p.DataListCnt = rec.Zaimu.DataListCnt;
    const TProductConstants builtIn;
    p.ClientColor2 = oemEdition ? 0x00F2FFEE : builtIn.ClientColor2;
    p.TotalColor = oemEdition ? 0x00D6FFC8 : builtIn.TotalColor;
    p.ActiveColor = oemEdition ? 0x00008000 : builtIn.ActiveColor;
}

} // namespace vestra
