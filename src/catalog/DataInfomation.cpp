#include "catalog/DataInfomation.h"

#include "DataModule/AccessChecks.h"
#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"
#include "DataModule/SettingsStores.h"
#include "appinfo/AppInfo.h"
#include "appinfo/SystemDef.h"
#include "catalog/DataListRec.h"
#include "catalog/ListSql.h"
#include "platform/Registry.h"
#include "util/FileUtils.h"
#include "util/IniFile.h"
#include "util/TextUtils.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace vestra {

using namespace listsql;

namespace {

constexpr std::int32_t kDynamicSqlError = 335544569;

std::string VersionText(int a, int b, int c) {
    return std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c);
}

void SplitVersion(const std::string &text, TDataInfomationRec &rec) {
    int parts[3] = {0, 0, 0};
    std::size_t start = 0;
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
        const auto dot = text.find('.', start);
        const std::string piece = text.substr(start, dot == std::string::npos ? dot : dot - start);
        parts[i] = StrToIntPlatform(piece).value_or(0);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    rec.VER_MAJOR = parts[0];
    rec.VER_MINOR1 = parts[1];
    rec.VER_MINOR2 = parts[2];
}

void Sleep(int ms) {
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

TDataInfomation::TDataInfomation(TDM &dm) : dm_(dm) {
    BuildVersionList();
}

void TDataInfomation::ClearRec(TDataInfomationRec &rec) {
    rec = TDataInfomationRec{};
}

std::string TDataInfomation::DataFilePath(const std::string &dataFolder) {
    return ExcludeTrailingBackslash(dataFolder) + "/" + ProductConstants.DataFile;
}

std::string TDataInfomation::StatusFilePath(const std::string &dataFolder) {
    std::string name = ProductConstants.DataFile;
    const auto dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return ExcludeTrailingBackslash(dataFolder) + "/" + name + ".ini";
}

// ---------------------------------------------------------------- product versions

void TDataInfomation::BuildVersionList() {
    versions_.clear();
    if (OemEdition == 0) {
        versions_ = {{1, 0, "09版"}, {2, 0, "10版"}, {3, 0, "11版"}};
        return;
    }
    try {
        const auto registry = platform::OpenLocalMachineRegistry();
        const std::string root = ProductConstants.RegKey;
        const std::string word = AsciiUpper(ProductConstants.ProductRegKey);
        for (const std::string &name : registry->SubKeyNames(root)) {
            if (word.empty() || AsciiUpper(name).find(word) == std::string::npos)
                continue;
            const std::string key = root + "\\" + name;
            TDataInfomationRec v;
            const std::string version = registry->ReadString(key, "Version").value_or("");
            if (std::count(version.begin(), version.end(), '.') != 2)
                continue;
            SplitVersion(version, v);
            const bool listed = std::any_of(versions_.begin(), versions_.end(), [&](auto &row) {
                return row.major == v.VER_MAJOR && row.minor1 == v.VER_MINOR1;
            });
            if (!listed)
                versions_.push_back(
                    {v.VER_MAJOR, v.VER_MINOR1, registry->ReadString(key, "Type").value_or("")});
        }
    } catch (const std::exception &) {
        // Without the registry the versions are shown by number.
    }
}

std::string TDataInfomation::VersionName(int major, int minor1) const {
    if (major == 0 && minor1 > 0)
        return "評価版";
    for (const TProductVersion &row : versions_)
        if (row.major == major && row.minor1 == minor1)
            return row.name;
    return std::to_string(major) + "." + std::to_string(minor1);
}

// ---------------------------------------------------------------- summary from the database

bool TDataInfomation::GetDataInfoRec(TDataInfomationRec &rec) {
    ClearRec(rec);
    bool connectedHere = false;
    try {
        if (!dm_.IBDatabaseDAT.Connected()) {
            if (!dm_.fnAccDatConnected("", "", 0))
                return false;
            connectedHere = true;
        }
        TransactionScope tx(dm_.IBTransactionDAT, TransactionScope::Work::Reads);
        auto q = dm_.CreateQuery(TDM::kAccDat);
        q->SetSQL(Lines({"SELECT ENTTEXT,DATATYPE,CODETYPE,SCODE1,SKANA,SHOUGOU,TANTOU,NENDO,"
                         "KISHU,KIMATU,SITEN,BUMON,DATALOCK",
                         "FROM ACCDEF1", "WHERE REC=1"}));
        q->Open();
        if (!q->Eof()) {
            rec.DATALISTNAME = q->FieldByName("ENTTEXT").AsString();
            rec.CODE = q->FieldByName("SCODE1").AsString();
            rec.DATAKBN = q->FieldByName("DATATYPE").AsInteger();
            rec.CODEKBN = q->FieldByName("CODETYPE").AsInteger();
            rec.SHOUGOU = q->FieldByName("SHOUGOU").AsString();
            rec.KANA = q->FieldByName("SKANA").AsString();
            rec.NENDO = q->FieldByName("NENDO").AsInteger();
            rec.KISHU = DateToText(4, q->FieldByName("KISHU").AsDate());
            rec.KIMATU = DateToText(4, q->FieldByName("KIMATU").AsDate());
            rec.TANTO = q->FieldByName("TANTOU").AsInteger();
            rec.SITEN = q->FieldByName("SITEN").AsInteger();
            rec.BUMON = q->FieldByName("BUMON").AsInteger();
            rec.UPDATE_LOCK = q->FieldByName("DATALOCK").AsInteger();
        }
        q->Close();
        auto gassan = [&] {
            return RegAsInt(GetAccRegValue(dm_, "基本設定", "合算データ区分", "整数", "0"));
        };
        rec.GASSANKBN = static_cast<std::uint8_t>(gassan());
        q->SetSQL(Lines({"SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION", "WHERE REC=1",
                         "ORDER BY MAJOR,MINOR1,MINOR2"}));
        q->Open();
        if (!q->Eof()) {
            rec.VER_MAJOR = q->Fields(0).AsInteger();
            rec.VER_MINOR1 = q->Fields(1).AsInteger();
            rec.VER_MINOR2 = q->Fields(2).AsInteger();
        }
        q->Close();
        rec.VERSION2 = VersionName(rec.VER_MAJOR, rec.VER_MINOR1);
        if (rec.SITEN > 0) {
            q->SetSQL(Lines({"SELECT COUNT(SCODE) AS RECCNT FROM SISETUMST", "WHERE SCODE <> ''"}));
            q->Open();
            rec.SITENCNT = q->Eof() ? 0 : q->Fields(0).AsInteger();
            q->Close();
        }
        if (rec.BUMON > 0) {
            q->SetSQL(Lines({"SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST", "WHERE BCODE <> ''"}));
            q->Open();
            rec.BUMONCNT = q->Eof() ? 0 : q->Fields(0).AsInteger();
            q->Close();
        }
        int valid = 0;
        int changed = 0;
        GetSiwakeCount(dm_, "", valid, changed);
        rec.SIWAKE = valid;
        rec.TOTALSIWAKE = valid + changed;
        try {
            rec.GASSANKBN = static_cast<std::uint8_t>(gassan());
        } catch (const std::exception &) {
            rec.GASSANKBN = 0;
        }
        rec.USEMYNUMBER = RegAsInt(GetAccRegValue(dm_, "基本設定", "＃USE", "整数", "0"));
        const auto version = VersionKey(rec.VER_MAJOR, rec.VER_MINOR1, rec.VER_MINOR2);
        if (version > VersionKey(11, 0, 0) && dm_.fnExistence_Field("ACCDEF1", "CLOUD_LINE")) {
            q->SetSQL(Lines({"SELECT CLOUD_LINE", "FROM ACCDEF1", "WHERE REC=1"}));
            q->Open();
            rec.CLOUD_SHARE = !q->Eof() && q->Fields(0).AsInteger() > 0 ? 1 : 0;
            q->Close();
        }
        if (version >= VersionKey(12, 0, 0)) {
            q->SetSQL(Lines({"SELECT READ_ONLY", "FROM ACCDEF1", "WHERE REC=1"}));
            q->Open();
            rec.READ_ONLY = q->Eof() ? 0 : q->Fields(0).AsInteger();
            q->Close();
        }
        tx.Commit();
        return true;
    } catch (const fb::FbError &e) {
        if (e.Status() == kDynamicSqlError)
            throw;
        ReportDbError(e, "TDataInfomation.GetDataInfoRec",
                      "基本情報の取得に失敗しました。\r(iniファイル)", true);
    } catch (const std::exception &e) {
        ShowErrorDetail("基本情報の取得に失敗しました。\r(iniファイル)", e.what());
    }
    if (connectedHere)
        dm_.AccDatDisconnect("", 0, 0);
    return false;
}

bool TDataInfomation::ReadDataInfoFromDatabase(const std::string &path, TDataInfomationRec &rec) {
    ClearRec(rec);
    if (!dm_.FileExistsAtDataLocation || !dm_.FileExistsAtDataLocation(DataFilePath(path)))
        return false;
    bool read = false;
    if (dm_.fnAccDatConnected("", path, 0))
        read = GetDataInfoRec(rec);
    dm_.AccDatDisconnect(path, 0, 0);
    return read;
}

// ---------------------------------------------------------------- status file

bool TDataInfomation::ReadIniFile(const std::string &host, const std::string &path,
                                  TDataInfomationRec &rec) {
    ClearRec(rec);
    if (TrimZen(path).empty())
        return true;
    if (PlaceKind == 1)
        return ReadFromServer(host, path, rec);
    if (PlaceKind != 0)
        return true;
    return ReadFromFile(host, path, rec);
}

bool TDataInfomation::ReadStatus(const std::string &path, TDataInfomationRec &rec) {
    return ReadIniFile(AppEnvironment.HostName, path, rec);
}

bool TDataInfomation::ReadFromFile(const std::string &host, const std::string &path,
                                   TDataInfomationRec &rec) {
    const std::string dataFile = DataFilePath(path);
    const std::string statusFile = StatusFilePath(path);
    const bool hasData = FileExists(dataFile);
    const bool hasStatus = FileExists(statusFile);
    if (!hasData && !hasStatus)
        return false;
    if (hasData && !hasStatus && NetworkName(path) == path) {
        // The first look at a data set without a status file writes one from its database.
        if (!dm_.fnAccDatConnected(host, path, 0)) {
            rec.STATUS = dsNone;
            return true;
        }
        TDataInfomationRec summary;
        const bool read = GetDataInfoRec(summary);
        dm_.AccDatDisconnect(path, 0, 0);
        if (!read) {
            rec.STATUS = dsNone;
            return true;
        }
        summary.STATUS = dsUsable;
        WriteIniFile(path, "", summary);
    }
    ReadStatusFile(path, rec);
    return true;
}

bool TDataInfomation::ReadStatusFile(const std::string &path, TDataInfomationRec &rec) const {
    ClearRec(rec);
    const std::string statusFile = StatusFilePath(path);
    if (!FileExists(statusFile))
        return false;
    TIniFile ini(statusFile);
    const char *sts = kStatusSection;
    const char *inf = kInfoSection;
    rec.STATUS = static_cast<std::uint8_t>(ini.ReadInteger(sts, "STATUS", 1));
    rec.OPCODE = ini.ReadInteger(sts, "OPCODE", 0);
    rec.OPERATOR = ini.ReadString(sts, "OPERATOR", "");
    rec.SHARE_STATUS = static_cast<std::uint8_t>(ini.ReadInteger(sts, "SHARE_STATUS", 1));
    rec.SHARE_OPCODE = ini.ReadInteger(sts, "SHARE_OPCODE", 0);
    rec.SHARE_OPERATOR = ini.ReadString(sts, "SHARE_OPERATOR", "");
    rec.UPDATE_LOCK = ini.ReadInteger(sts, "UPDATE_LOCK", 0);
    rec.READ_ONLY = ini.ReadInteger(sts, "READ_ONLY", 0);
    rec.DATALISTNAME = ini.ReadString(inf, "DATALISTNAME", "");
    rec.CODE = ini.ReadString(inf, "CODE", "");
    rec.DATAKBN = ini.ReadInteger(inf, "DATAKBN", 0);
    rec.CODEKBN = ini.ReadInteger(inf, "CODEKBN", 0);
    rec.SHOUGOU = ini.ReadString(inf, "SHOUGOU", "");
    rec.KANA = ini.ReadString(inf, "KANA", "");
    rec.NENDO = ini.ReadInteger(inf, "NENDO", 0);
    rec.KISHU = ini.ReadString(inf, "KISHU", "");
    rec.KIMATU = ini.ReadString(inf, "KIMATU", "");
    rec.TANTO = ini.ReadInteger(inf, "TANTO", 0);
    rec.SITEN = ini.ReadInteger(inf, "SITEN", 0);
    rec.SITENCNT = ini.ReadInteger(inf, "SITENCNT", 0);
    rec.BUMON = ini.ReadInteger(inf, "BUMON", 0);
    rec.BUMONCNT = ini.ReadInteger(inf, "BUMONCNT", 0);
    rec.SIWAKE = ini.ReadInteger(inf, "SIWAKE", 0);
    rec.TOTALSIWAKE = ini.ReadInteger(inf, "TOTALSIWAKE", 0);
    SplitVersion(ini.ReadString(inf, "VERSION1", ""), rec);
    rec.VERSION2 = ini.ReadString(inf, "VERSION2", "");
    rec.GASSANKBN = static_cast<std::uint8_t>(ini.ReadInteger(inf, "GASSANKBN", 0));
    rec.USEMYNUMBER = ini.ReadInteger(inf, "USEMYNUMBER", 0);
    rec.CLOUD_SHARE = static_cast<std::uint8_t>(ini.ReadInteger(inf, "CLOUD_SHARE", 0));
    if (rec.DATALISTNAME.empty())
        rec.DATALISTNAME = rec.SHOUGOU;
    return true;
}

bool TDataInfomation::ReadLockInfo(const std::string &path, TDataInfomationRec &rec) {
    const std::string upper = AsciiUpper(ExcludeTrailingBackslash(path));
    const std::string table =
        upper.find("/DATA/") != std::string::npos ? "DATALIST" : "DATALIST_EX";
    const auto key = VersionKey(SysDbVersion.Major, SysDbVersion.Minor1, SysDbVersion.Minor2);
    try {
        TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Reads);
        auto q = dm_.CreateQuery(TDM::kAccDef);
        q->SetSQL(Lines({"SELECT D.DATALOCK,O.OPCODE,O.OPNAME,",
                         "D.ENTTEXT,D.DATACODE,D.DATATYPE,D.CODETYPE,D.SHOUGOU,D.NENDO,D.KISHU,D."
                         "KIMATU,D.TANTOU,D.UPDATE_LOCK,D.VER_TEXT",
                         ",D.VER_MAJOR,D.VER_MINOR1,D.VER_MINOR2",
                         key >= VersionKey(11, 0, 1) ? ",D.CLOUD" : ",0 AS CLOUD",
                         key >= VersionKey(12, 0, 0) ? ",D.READ_ONLY" : ",0 AS READ_ONLY",
                         "FROM " + table + " D",
                         "LEFT JOIN OPERATOR O ON(D.GROUPID=O.GROUPID AND D.DATALOCK=O.OPCODE)",
                         "WHERE (D.DATALOCK<>0)AND(UPPER(D.PASNAME)=:PASNAME)AND(D.GROUPID=:"
                         "GROUPID)"}));
        q->ParamByName("PASNAME").SetString(upper);
        q->ParamByName("GROUPID").SetInteger(AppEnvironment.GroupId);
        for (q->Open(); !q->Eof(); q->Next()) {
            rec.STATUS = dsLocked;
            rec.OPCODE = q->FieldByName("OPCODE").AsInteger() + AppEnvironment.GroupId * 10000;
            rec.OPERATOR = q->FieldByName("OPNAME").AsString();
            rec.DATALISTNAME = q->FieldByName("ENTTEXT").AsString();
            rec.CODE = q->FieldByName("DATACODE").AsString();
            rec.DATAKBN = q->FieldByName("DATATYPE").AsInteger();
            rec.CODEKBN = q->FieldByName("CODETYPE").AsInteger();
            rec.SHOUGOU = q->FieldByName("SHOUGOU").AsString();
            rec.NENDO = q->FieldByName("NENDO").AsInteger();
            rec.KISHU = DateToText(4, q->FieldByName("KISHU").AsDate());
            rec.KIMATU = DateToText(4, q->FieldByName("KIMATU").AsDate());
            rec.TANTO = q->FieldByName("TANTOU").AsInteger();
            rec.UPDATE_LOCK = q->FieldByName("UPDATE_LOCK").AsInteger();
            rec.VER_MAJOR = q->FieldByName("VER_MAJOR").AsInteger();
            rec.VER_MINOR1 = q->FieldByName("VER_MINOR1").AsInteger();
            rec.VER_MINOR2 = q->FieldByName("VER_MINOR2").AsInteger();
            rec.VERSION2 = q->FieldByName("VER_TEXT").AsString();
            rec.CLOUD_SHARE = static_cast<std::uint8_t>(q->FieldByName("CLOUD").AsInteger());
            rec.READ_ONLY = q->FieldByName("READ_ONLY").AsInteger();
        }
        q->Close();
        tx.Commit();
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDataInfomation.ReadIniFile", "ロック情報の取得に失敗しました。", true);
    }
    return rec.STATUS == dsLocked;
}

bool TDataInfomation::ReadFromServer(const std::string &host, const std::string &path,
                                     TDataInfomationRec &rec) {
    const bool connectedHere = !dm_.IBDatabaseDEF.Connected() && dm_.fnAccDefConnected(host);
    const bool locked = ReadLockInfo(path, rec);
    if (!locked) {
        if (!dm_.fnAccDatConnected(host, path, 0)) {
            rec.STATUS = dsNone;
        } else {
            GetDataInfoRec(rec);
            dm_.AccDatDisconnect(path, 0, 0);
            rec.STATUS = dm_.AccDatInConnection(1, host, false, path) ? dsInUse : dsUsable;
        }
    }
    if (connectedHere) {
        try {
            dm_.IBDatabaseDEF.Close();
        } catch (const std::exception &) {
            dm_.IBDatabaseDEF.ForceClose();
        }
    }
    return true;
}

void TDataInfomation::WriteIniValue(const std::string &path, const std::string &section, bool erase,
                                    const std::string &value, const std::string &key) {
    if (!WritesEnabled())
        return;
    TIniFile ini(StatusFilePath(path));
    if (erase)
        ini.DeleteKey(section, key);
    else
        ini.WriteString(section, key, value);
    Sleep(10);
}

namespace {

void WriteOperator(TIniFile &ini, const char *statusKey, const char *codeKey, const char *nameKey,
                   int status) {
    ini.WriteInteger(TDataInfomation::kStatusSection, statusKey, status);
    if (status == dsUsable) {
        ini.DeleteKey(TDataInfomation::kStatusSection, codeKey);
        ini.DeleteKey(TDataInfomation::kStatusSection, nameKey);
    } else {
        ini.WriteInteger(TDataInfomation::kStatusSection, codeKey, AppEnvironment.OperatorCode);
        ini.WriteString(TDataInfomation::kStatusSection, nameKey, AppEnvironment.OperatorName);
    }
}

} // namespace

void TDataInfomation::WriteStatus(const std::string &path, int status) {
    if (!WritesEnabled())
        return;
    TIniFile ini(StatusFilePath(path));
    TIniFile::Update update(ini);
    WriteOperator(ini, "STATUS", "OPCODE", "OPERATOR", status);
    update.Commit();
}

void TDataInfomation::WriteShareStatus(const std::string &path, int shareStatus) {
    if (!WritesEnabled())
        return;
    TIniFile ini(StatusFilePath(path));
    TIniFile::Update update(ini);
    WriteOperator(ini, "SHARE_STATUS", "SHARE_OPCODE", "SHARE_OPERATOR", shareStatus);
    update.Commit();
}

void TDataInfomation::WriteIniFile(const std::string &path, const std::string &section,
                                   const TDataInfomationRec &rec) {
    Current = rec;
    if (!WritesEnabled())
        return;
    TIniFile ini(StatusFilePath(path));
    TIniFile::Update update(ini);
    if (section.empty() || section == kStatusSection) {
        const char *s = kStatusSection;
        ini.EraseSection(s);
        ini.WriteInteger(s, "STATUS", rec.STATUS);
        if (rec.OPCODE != 0) {
            ini.WriteInteger(s, "OPCODE", rec.OPCODE);
            ini.WriteString(s, "OPERATOR", rec.OPERATOR);
        }
        ini.WriteInteger(s, "SHARE_STATUS", rec.SHARE_STATUS);
        if (rec.SHARE_OPCODE != 0) {
            ini.WriteInteger(s, "SHARE_OPCODE", rec.SHARE_OPCODE);
            ini.WriteString(s, "SHARE_OPERATOR", rec.SHARE_OPERATOR);
        }
        ini.WriteInteger(s, "UPDATE_LOCK", rec.UPDATE_LOCK);
        ini.WriteInteger(s, "READ_ONLY", rec.READ_ONLY);
    }
    if (section.empty() || section == kInfoSection) {
        const char *s = kInfoSection;
        ini.EraseSection(s);
        ini.WriteString(s, "DATALISTNAME", rec.DATALISTNAME);
        ini.WriteString(s, "CODE", rec.CODE);
        ini.WriteInteger(s, "DATAKBN", rec.DATAKBN);
        ini.WriteInteger(s, "CODEKBN", rec.CODEKBN);
        ini.WriteString(s, "SHOUGOU", rec.SHOUGOU);
        ini.WriteString(s, "KANA", rec.KANA);
        ini.WriteInteger(s, "NENDO", rec.NENDO);
        ini.WriteString(s, "KISHU", rec.KISHU);
        ini.WriteString(s, "KIMATU", rec.KIMATU);
        ini.WriteInteger(s, "TANTO", rec.TANTO);
        ini.WriteInteger(s, "SITEN", rec.SITEN);
        ini.WriteInteger(s, "SITENCNT", rec.SITENCNT);
        ini.WriteInteger(s, "BUMON", rec.BUMON);
        ini.WriteInteger(s, "BUMONCNT", rec.BUMONCNT);
        ini.WriteInteger(s, "SIWAKE", rec.SIWAKE);
        ini.WriteInteger(s, "TOTALSIWAKE", rec.TOTALSIWAKE);
        ini.WriteString(s, "VERSION1", VersionText(rec.VER_MAJOR, rec.VER_MINOR1, rec.VER_MINOR2));
        ini.WriteString(s, "VERSION2", rec.VERSION2);
        ini.WriteInteger(s, "GASSANKBN", rec.GASSANKBN);
        ini.WriteInteger(s, "USEMYNUMBER", rec.USEMYNUMBER);
        ini.WriteInteger(s, "CLOUD_SHARE", rec.CLOUD_SHARE);
    }
    update.Commit();
}

void TDataInfomation::RefreshIniFile(const std::string &path, const std::string &section) {
    if (!section.empty()) {
        TDataInfomationRec rec;
        if (section == kInfoSection)
            ReadDataInfoFromDatabase(path, rec);
        WriteIniFile(path, section, rec);
        return;
    }
    if (NetworkName(path) != path)
        return;
    TDataInfomationRec rec;
    if (ReadDataInfoFromDatabase(path, rec)) {
        rec.STATUS = dsUsable;
        WriteIniFile(path, "", rec);
    }
}

bool TDataInfomation::UpdateDataInfomation(const std::string &host, const std::string &path,
                                           const TDataInfomationRec &rec) {
    if (!dm_.fnAccDatConnected(host, path, 0))
        return false;
    bool done = false;
    try {
        TransactionScope tx(dm_.IBTransactionDAT, TransactionScope::Work::Writes);
        auto q = dm_.CreateQuery(TDM::kAccDat);
        std::string name = rec.DATALISTNAME;
        if (TrimZen(name).empty()) {
            q->SetSQL("SELECT ENTTEXT FROM ACCDEF1");
            q->Open();
            name = q->Eof() ? std::string() : q->Fields(0).AsString();
            q->Close();
        }
        name = TrimZen(LeftB(name, 40));
        q->SetSQL("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION");
        std::int64_t version = 0;
        for (q->Open(); !q->Eof(); q->Next())
            version = VersionKey(q->Fields(0).AsInteger(), q->Fields(1).AsInteger(),
                                 q->Fields(2).AsInteger());
        q->Close();
        const bool readOnly = version >= VersionKey(12, 0, 0);
        q->SetSQL(Lines({"UPDATE ACCDEF1 SET ENTTEXT=:ENTTEXT,DATALOCK=:DATALOCK",
                         readOnly ? ",READ_ONLY=:READ_ONLY" : "", "WHERE REC=1"}));
        q->ParamByName("ENTTEXT").SetString(name);
        q->ParamByName("DATALOCK").SetInteger(rec.UPDATE_LOCK);
        if (readOnly)
            q->ParamByName("READ_ONLY").SetInteger(rec.READ_ONLY);
        q->ExecSQL();
        tx.Commit();
        done = true;
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDM.UpdateDataInfomation", "データ情報の更新に失敗しました。", true);
    } catch (const std::exception &e) {
        ShowErrorDetail("データ情報の更新に失敗しました。", e.what());
    }
    dm_.AccDatDisconnect(path, 0, 0);
    return done;
}

} // namespace vestra
