// The row operations of the data list controller.
#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"
#include "appinfo/AppInfo.h"
#include "appinfo/EraDisplay.h"
#include "appinfo/SystemDef.h"
#include "catalog/DataInfomation.h"
#include "catalog/DataSentakuListCtl.h"
#include "catalog/ListSql.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"

namespace vestra {

using namespace listsql;

namespace {

// Text counts as blank when TrimZen leaves nothing of it.
bool IsBlank(const std::string &text) {
    return TrimZen(text).empty();
}

// Only ASCII letters are uppercased. The result is compared with UPPER(PASNAME), which makes path
// lookups ignore ASCII case.
std::string Upper(const std::string &path) {
    return AsciiUpper(path);
}

// The row's SET list of the data list updates.
std::string SetColumns(bool cloud, bool readOnly) {
    // The CLOUD and READ_ONLY assignments are added only when the caller says the table has those
    // columns. UpdateParent and UpdateChild share this list, so both bind the same parameters.
    return Lines(
        {"SET PASNAME=:PASNAME,ENTTEXT=:ENTTEXT,SHOUGOU=:SHOUGOU,NETDRIVE=:NETDRIVE,",
         "DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,NENDO=:NENDO,KISHU=:KISHU,KIMATU=:KIMATU,",
         "DATALOCK=:DATALOCK,KYOYULOCK=:KYOYULOCK,TANTOU=:TANTOU,",
         "VER_MAJOR=:VER_MAJOR,VER_MINOR1=:VER_MINOR1,VER_MINOR2=:VER_MINOR2,VER_TEXT=:VER_"
         "TEXT,",
         "UPDATE_LOCK=:UPDATE_LOCK,GASSAN=:GASSAN,DATACODE=:DATACODE,DATA_STATUS=:DATA_"
         "STATUS,YOBI1=:YOBI1,YOBI2=:YOBI2,YOBI3=:YOBI3",
         cloud ? ",CLOUD=:CLOUD" : "", readOnly ? ",READ_ONLY=:READ_ONLY" : ""});
}

// Reads the first column of the first row and closes the query. A result with no rows gives 0.
int FirstInt(TIBQuery &q) {
    q.Open();
    const int value = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    return value;
}

} // namespace

// ---------------------------------------------------------------- reading one row

bool TDataSentakuListCtl::ByRec(TDataListRec &rec) {
    // A row that is not a parent gassan is read from CHILD_DATALIST by REC and ROWNO. A parent is
    // read from table_ by REC under the place condition.
    TIBQuery &q = *q1_;
    const bool child = !IsParentGassan(rec.GASSAN);
    if (child)
        q.SetSQL(Lines({kChildSelect, kColumns2, OptionalColumns(), "FROM CHILD_DATALIST",
                        "WHERE (REC=:REC) AND (ROWNO=:ROWNO) AND (GROUPID=:GROUPID)"}));
    else
        q.SetSQL(Lines({kByRecSelect, kColumns2, OptionalColumns(), "FROM " + table_,
                        "WHERE (REC=:REC) AND (GROUPID=:GROUPID)", PlaceCondition()}));
    // Every key is bound whichever statement was chosen, so ROWNO and DATAPLACEREC are passed even
    // when the SQL does not name them.
    BindKey(q, "REC", rec.REC);
    BindKey(q, "ROWNO", rec.ROWNO);
    BindKey(q, "GROUPID", AppEnvironment.GroupId);
    BindKey(q, "DATAPLACEREC", dataPlace_);
    q.Open();
    const bool found = !q.Eof();
    // When no row is found, rec is reset to an empty record that keeps only its path; this also
    // sets REC to 0.
    if (found)
        ReadRow(q, rec, child);
    else
        ClearDataListRec(rec, rec.PASNAME);
    q.Close();
    return found;
}

bool TDataSentakuListCtl::ByPath(TDataListRec &rec) {
    // LocalPath takes precedence over PASNAME when both are set.
    const std::string path = rec.LocalPath.empty() ? rec.PASNAME : rec.LocalPath;
    // Maps the path to its registered PASNAME. If that fails, rec is reset, which also resets
    // GASSAN before the table is chosen.
    if (!GetLocalPathToData(path, rec))
        ClearDataListRec(rec, path);
    TIBQuery &q = *q1_;
    const bool child = !IsParentGassan(rec.GASSAN);
    if (child)
        q.SetSQL(Lines({kChildSelect, kColumns2, OptionalColumns(), "FROM CHILD_DATALIST",
                        "WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"}));
    else
        q.SetSQL(
            Lines({kByRecSelect, kColumns2, OptionalColumns(), "FROM " + table_,
                   "WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)", PlaceCondition()}));
    BindKey(q, "GROUPID", AppEnvironment.GroupId);
    BindKey(q, "DATAPLACEREC", dataPlace_);
    // The path is compared in uppercase against UPPER(PASNAME).
    q.ParamByName("PASNAME").SetString(Upper(rec.PASNAME));
    bool any = false;
    // Several rows can share a PASNAME. Each one read overwrites rec, and the loop stops at the
    // row whose LocalPath equals the searched path; otherwise the last row read stays in rec.
    for (q.Open(); !q.Eof(); q.Next()) {
        ReadRow(q, rec, child);
        any = true;
        if (rec.LocalPath == ExcludeTrailingBackslash(path))
            break;
    }
    q.Close();
    return any;
}

bool TDataSentakuListCtl::GetDataListRecord(bool byPath, TDataListRec &rec, bool report) {
    // The found/not-found result of ByPath or ByRec is discarded, so a missing row still returns
    // true with a cleared rec. Callers check rec.REC instead.
    return Reported(report, "TDataSentakuListCtl.GetDataListRecord",
                    "データリストの取得に失敗しました。", [&] {
                        TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Reads);
                        if (byPath)
                            ByPath(rec);
                        else
                            ByRec(rec);
                        // LocalPath is rebuilt from the row just read.
                        RecomputeLocalPath(rec, AppEnvironment.SystemDataDir, false);
                        tx.Commit();
                        return true;
                    });
}

bool TDataSentakuListCtl::GetDataListChildRecord(TDataSentakuRec &rec, bool report) {
    return Reported(
        report, "TDataSentakuListCtl.GetDataListChildRecord",
        "(子)データリストの取得に失敗しました。", [&] {
            TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Reads);
            TIBQuery &q = *q1_;
            q.SetSQL(Lines({"SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST",
                            "WHERE (REC=:REC) AND (GROUPID=:GROUPID)"}));
            BindKey(q, "REC", rec.REC);
            BindKey(q, "GROUPID", AppEnvironment.GroupId);
            rec.Children.clear();
            // The count is used only to reserve space, and a negative count is treated as 0.
            rec.Children.reserve(static_cast<std::size_t>(std::max(0, FirstInt(q))));
            q.SetSQL(Lines({kChildSelect, kColumns2, OptionalColumns(), "FROM CHILD_DATALIST",
                            "WHERE (REC=:REC) AND (GROUPID=:GROUPID)", "ORDER BY PASNAME"}));
            BindKey(q, "REC", rec.REC);
            BindKey(q, "GROUPID", AppEnvironment.GroupId);
            for (q.Open(); !q.Eof(); q.Next()) {
                TDataListRec child;
                ReadRow(q, child, true);
                rec.Children.push_back(std::move(child));
            }
            q.Close();
            // ChildCount comes from the rows actually read, not from the earlier count.
            rec.ChildCount = static_cast<std::int32_t>(rec.Children.size());
            tx.Commit();
            return true;
        });
}

int TDataSentakuListCtl::GetDataListRecordByPath(const std::string &localPath,
                                                 TDataSentakuRec &rec) {
    // Starts from an empty record whose LocalPath is the given folder without its trailing
    // backslash.
    rec = TDataSentakuRec{};
    ClearDataListRec(rec, localPath);
    rec.LocalPath = ExcludeTrailingBackslash(localPath);
    std::string registered;
    int takenOut = 0;
    int shared = 0;
    // Fills in the registered path together with the taken-out and shared flags.
    ConvLocalPathToSharePath(localPath, registered, takenOut, shared);
    rec.PASNAME = registered;
    rec.KYOYULOCK = takenOut;
    rec.NETDRIVE = shared;
    // In place kind 0, REC comes from the folder name under SystemDataDir. Otherwise it is looked
    // up by the registered path.
    rec.REC = PlaceKind == 0 ? SplitDataFolder(localPath, AppEnvironment.SystemDataDir).rec
                             : FindRecByPath(rec.PASNAME);
    // If that gives nothing, the local path itself is looked up.
    if (rec.REC == 0)
        rec.REC = FindRecByPath(localPath);
    // Any REC that is 0 or less means the folder is not a registered data set, and the record is
    // cleared.
    if (rec.REC <= 0) {
        ClearDataListRec(rec, localPath);
        return 0;
    }
    // A REC without a row is no data set either.
    if (!GetDataListRecord(false, rec) || rec.REC == 0 || !GetDataListChildRecord(rec))
        return 0;
    // 1 means the parent row and its children were read.
    return 1;
}

// ---------------------------------------------------------------- paths

bool TDataSentakuListCtl::GetLocalPathToData(const std::string &path, TDataListRec &rec) {
    // In server list mode, rec is left untouched and the call succeeds.
    if (ServerListMode)
        return true;
    // PASNAME is set before the blank check, so even a blank path is written into rec.
    rec.PASNAME = ExcludeTrailingBackslash(path);
    if (IsBlank(path))
        return false;
    // In place kind 1, the path is taken as the registered path without any lookup.
    if (PlaceKind == 1)
        return true;
    try {
        TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Reads);
        TIBQuery &q = *q2_;
        const bool parent = IsParentGassan(rec.GASSAN);
        // GASSAN chooses between the parent and child tables.
        q.SetSQL(Lines({std::string("SELECT COUNT(REC) AS RECCNT FROM ") +
                            (parent ? "DATALIST" : "CHILD_DATALIST"),
                        "WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"}));
        q.ParamByName("GROUPID").SetInteger(AppEnvironment.GroupId);
        q.ParamByName("PASNAME").SetString(Upper(rec.PASNAME));
        // Falls back only when the path is unregistered and NetworkName returns it unchanged.
        if (FirstInt(q) == 0 && NetworkName(path) == path) {
            const std::string folder = ExcludeTrailingBackslash(path);
            const TDataFolderParts parts = SplitDataFolder(folder, AppEnvironment.SystemDataDir);
            // A parent's REC is the folder's last component, so ".../12" gives 12 and a
            // non-numeric name gives 0. A child uses the REC split from the data folder.
            const int recNo =
                parent ? StrToIntPlatform(LastComponent(folder)).value_or(0) : parts.rec;
            if (parent)
                q.SetSQL(Lines({"SELECT PASNAME FROM DATALIST", "WHERE (REC=:REC)"}));
            else
                q.SetSQL(Lines({"SELECT PASNAME FROM CHILD_DATALIST", "WHERE (REC=:REC)"}));
            q.ParamByName("REC").SetInteger(recNo);
            for (q.Open(); !q.Eof(); q.Next()) {
                const std::string pas = NormalizeRegisteredPath(q.Fields(0).AsString());
                // A parent takes the first row found. A child takes the first row whose last path
                // component matches the folder's.
                if (parent || LastComponent(pas) == LastComponent(folder)) {
                    rec.PASNAME = pas;
                    break;
                }
            }
            q.Close();
        }
        RecomputeLocalPath(rec, AppEnvironment.SystemDataDir, false);
        tx.Commit();
        return true;
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDataSentakuListCtl.GetLocalPathToData", "", true);
    }
    return false;
}

bool TDataSentakuListCtl::ConvLocalPathToSharePath(const std::string &localPath,
                                                   std::string &registeredPath, int &takenOut,
                                                   int &shared) {
    // The outputs are set before the early returns, so every path leaves them defined.
    registeredPath = ExcludeTrailingBackslash(localPath);
    takenOut = 0;
    shared = 0;
    if (ServerListMode)
        return true;
    if (IsBlank(localPath))
        return false;
    // Only place kind 0 translates paths. Other place kinds keep the local path as the registered
    // one.
    if (PlaceKind != 0)
        return true;
    try {
        TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Reads);
        TIBQuery &q = *q2_;
        // Only whether the sum is zero matters. UNION merges equal counts into one row, so the sum
        // is a presence test, not a total.
        q.SetSQL(Lines({"SELECT COUNT(REC) AS RECCNT FROM DATALIST",
                        "WHERE (GROUPID=:GROUPID1) AND (UPPER(PASNAME)=:PASNAME1)", "UNION",
                        "SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST",
                        "WHERE (GROUPID=:GROUPID2) AND (UPPER(PASNAME)=:PASNAME2)"}));
        const std::string upper = Upper(registeredPath);
        q.ParamByName("GROUPID1").SetInteger(AppEnvironment.GroupId);
        q.ParamByName("PASNAME1").SetString(upper);
        q.ParamByName("GROUPID2").SetInteger(AppEnvironment.GroupId);
        q.ParamByName("PASNAME2").SetString(upper);
        int count = 0;
        for (q.Open(); !q.Eof(); q.Next())
            count += q.Fields(0).AsInteger();
        q.Close();
        if (count == 0 && NetworkName(localPath) == localPath) {
            const TDataFolderParts parts =
                SplitDataFolder(registeredPath, AppEnvironment.SystemDataDir);
            q.SetSQL(
                Lines({"SELECT REC,PASNAME,NETDRIVE,KYOYULOCK FROM DATALIST", "WHERE REC=:REC"}));
            q.ParamByName("REC").SetInteger(parts.rec);
            q.Open();
            if (!q.Eof()) {
                // The registered path is the parent's PASNAME plus the sub-folder: "X:/share/A"
                // with sub-folder "2" gives "X:/share/A/2".
                registeredPath = ExcludeTrailingBackslash(
                    NormalizeRegisteredPath(q.FieldByName("PASNAME").AsString()));
                if (!parts.subFolder.empty())
                    registeredPath += "/" + parts.subFolder;
                // The shared and taken-out flags are copied from the parent row.
                shared = q.FieldByName("NETDRIVE").AsInteger();
                takenOut = q.FieldByName("KYOYULOCK").AsInteger();
            }
            q.Close();
        }
        tx.Commit();
        return true;
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDataSentakuListCtl.ConvLocalPathToSharePath", "", true);
    }
    return false;
}

bool TDataSentakuListCtl::IsDataPathToroku(const std::string &path) {
    // Registration is checked within the current group and place, ignoring ASCII case and a
    // trailing backslash. A database failure is reported and also gives false.
    return Reported(true, "TDataSentakuListCtl.IsDataPathToroku",
                    "データリストの登録チェックに失敗しました。", [&] {
                        TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Reads);
                        TIBQuery &q = *q2_;
                        q.SetSQL(Lines({"SELECT COUNT(REC) AS RECCNT FROM " + table_,
                                        "WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)",
                                        PlaceCondition()}));
                        BindKey(q, "GROUPID", AppEnvironment.GroupId);
                        BindKey(q, "DATAPLACEREC", dataPlace_);
                        q.ParamByName("PASNAME").SetString(Upper(ExcludeTrailingBackslash(path)));
                        const bool found = FirstInt(q) > 0;
                        tx.Commit();
                        return found;
                    });
}

int TDataSentakuListCtl::GetDataFolderName(int increment) {
    // Stays -1 when the query fails, which callers treat as failure.
    int result = -1;
    Reported(true, "TDataSentakuListCtl.GetDataFolderName",
             "最大のレコー番号の取得に失敗しました。", [&] {
                 TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Reads);
                 TIBQuery &q = *q2_;
                 q.SetSQL(Lines({"SELECT MAX(REC) AS RECMAX FROM " + table_,
                                 "WHERE (GROUPID=:GROUPID)", PlaceCondition()}));
                 BindKey(q, "GROUPID", AppEnvironment.GroupId);
                 BindKey(q, "DATAPLACEREC", dataPlace_);
                 // The highest REC plus the increment: with a maximum of 15 and an increment of 1,
                 // the result is 16.
                 result = FirstInt(q) + increment;
                 tx.Commit();
                 return true;
             });
    return result;
}

// Matches PASNAME exactly, including case. It uses the literal place condition, so no DATAPLACEREC
// parameter is bound. Any std::exception gives 0 without a report.
int TDataSentakuListCtl::FindRecByPath(const std::string &path) {
    try {
        TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Reads);
        TIBQuery &q = *q2_;
        q.SetSQL(Lines(
            {"SELECT REC FROM " + table_, "WHERE (PASNAME=:PASNAME)", PlaceLiteralCondition()}));
        q.ParamByName("PASNAME").SetString(ExcludeTrailingBackslash(path));
        const int rec = FirstInt(q);
        tx.Commit();
        return rec;
    } catch (const std::exception &) {
        return 0;
    }
}

// ---------------------------------------------------------------- writing rows

bool TDataSentakuListCtl::UpdateParent(TDataListRec &rec) {
    // A single write transaction covers the row update, the child deletion and the server copy.
    TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Writes);
    TIBQuery &q = *q2_;
    if (PlaceKind == 1) {
        // Another operator may have renumbered the list: a REC that now names another folder
        // is left alone.
        q.SetSQL(Lines({"SELECT PASNAME FROM " + table_, "WHERE (REC=:REC)", PlaceCondition()}));
        BindKey(q, "REC", rec.REC);
        BindKey(q, "DATAPLACEREC", dataPlace_);
        q.Open();
        const std::string stored =
            q.Eof() ? std::string() : NormalizeRegisteredPath(q.Fields(0).AsString());
        q.Close();
        // A REC whose stored path differs is skipped, and the call still counts as success.
        if (Upper(stored) != Upper(rec.PASNAME)) {
            tx.Commit();
            return true;
        }
    }
    q.SetSQL(Lines({"UPDATE " + table_, SetColumns(hasCloud_, hasReadOnly_), "WHERE (REC=:REC)",
                    PlaceCondition()}));
    BindRow(q, rec);
    q.ExecSQL();
    // A parent with no name and no period loses all its child rows. BindRow supplies REC and
    // GROUPID for this delete.
    if (rec.SHOUGOU.empty() && rec.KISHU == 0 && rec.KIMATU == 0) {
        q.SetSQL(Lines({"DELETE FROM CHILD_DATALIST", "WHERE REC=:REC AND GROUPID=:GROUPID"}));
        BindRow(q, rec);
        q.ExecSQL();
    }
    // Shared rows are also written to the server list. A copy is passed so that rec is not changed
    // by that call.
    if (rec.NETDRIVE == 1) {
        TDataListRec copy = rec;
        UpdateServerDataListRecord(copy, true, false);
    }
    tx.Commit();
    return true;
}

bool TDataSentakuListCtl::UpdateDataListRecord(TDataListRec &rec, bool /*writeNames*/,
                                               bool report) {
    if (ServerListMode)
        return true;
    // A row without a REC or path fails silently, without a report.
    if (rec.REC == 0 || IsBlank(rec.PASNAME))
        return false;
    // Child rows are routed to the child update.
    if (!IsParentGassan(rec.GASSAN))
        return UpdateDataListChildRecord(rec, report);
    return Reported(report, "TDataSentakuListCtl.UpdateDataListRecord",
                    "データリストの更新に失敗しました。", [&] { return UpdateParent(rec); });
}

bool TDataSentakuListCtl::UpdateChild(TDataListRec &rec) {
    TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Writes);
    TIBQuery &q = *q2_;
    // Updates the child row if it exists and inserts it otherwise. The insert uses the same
    // optional columns as the update.
    q.SetSQL(Lines({"SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST",
                    "WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"}));
    BindRow(q, rec);
    if (FirstInt(q) == 0) {
        q.SetSQL(Lines(
            {"INSERT INTO CHILD_DATALIST(REC,ROWNO,GROUPID,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,"
             "DATATYPE,CODETYPE,NENDO,",
             "KISHU,KIMATU,DATALOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,KYOYULOCK,"
             "UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3",
             hasCloud_ ? ",CLOUD" : "", hasReadOnly_ ? ",READ_ONLY" : "", ")",
             "VALUES(:REC,:ROWNO,:GROUPID,:ENTTEXT,:SHOUGOU,:PASNAME,:NETDRIVE,:DATATYPE,:"
             "CODETYPE,:NENDO,",
             ":KISHU,:KIMATU,:DATALOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:"
             "KYOYULOCK,:UPDATE_LOCK,:GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3",
             hasCloud_ ? ",:CLOUD" : "", hasReadOnly_ ? ",:READ_ONLY" : "", ")"}));
    } else {
        q.SetSQL(Lines({"UPDATE CHILD_DATALIST", SetColumns(hasCloud_, hasReadOnly_),
                        "WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"}));
    }
    BindRow(q, rec);
    q.ExecSQL();
    if (rec.NETDRIVE == 1) {
        TDataListRec copy = rec;
        UpdateServerDataListChildRecord(copy, true, false);
    }
    tx.Commit();
    return true;
}

bool TDataSentakuListCtl::UpdateDataListChildRecord(TDataListRec &rec, bool report) {
    if (ServerListMode)
        return true;
    return Reported(report, "TDataSentakuListCtl.UpdateDataListChildRecord",
                    "(子)データリストの更新に失敗しました。", [&] { return UpdateChild(rec); });
}

bool TDataSentakuListCtl::InsertDataListRecord(TDataListRec &rec, bool report) {
    // Only place kind 1 inserts rows. Every other case returns true without writing anything.
    if (ServerListMode || PlaceKind != 1)
        return true;
    return Reported(
        report, "TDataSentakuListCtl.InsertDataListRecord", "データリストの追加に失敗しました。",
        [&] {
            // Records whether a transaction was already running before this call.
            const bool outer = dm_.IBTransactionDEF.Active();
            TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Writes);
            // The new REC is the current maximum plus 1, read within the same transaction.
            const int next = GetDataFolderName(1);
            if (next < 0)
                return false;
            rec.REC = next;
            // The DATAPLACEREC column is included only when a place is set.
            const bool place = dataPlace_ > 0;
            TIBQuery &q = *q2_;
            q.SetSQL(Lines({"INSERT INTO " + table_ + "(" + (place ? "DATAPLACEREC," : "") +
                                "REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NETDRIVE,DATATYPE,CODETYPE,"
                                "NENDO,KISHU,KIMATU,DATALOCK,KYOYULOCK,TANTOU,",
                            "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,GASSAN,DATACODE,DATA_"
                            "STATUS,YOBI1,YOBI2,YOBI3,UPDATE_LOCK",
                            hasCloud_ ? ",CLOUD" : "", hasReadOnly_ ? ",READ_ONLY" : "", ")",
                            std::string("VALUES(") + (place ? ":DATAPLACEREC," : "") +
                                ":REC,:GROUPID,:PASNAME,:ENTTEXT,:SHOUGOU,:NETDRIVE,:DATATYPE,:"
                                "CODETYPE,:NENDO,:KISHU,:KIMATU,:DATALOCK,",
                            ":KYOYULOCK,:TANTOU,:VER_MAJOR,:VER_MINOR1,:VER_MINOR2,:VER_TEXT,:"
                            "GASSAN,:DATACODE,:DATA_STATUS,:YOBI1,:YOBI2,:YOBI3,:UPDATE_LOCK",
                            hasCloud_ ? ",:CLOUD" : "", hasReadOnly_ ? ",:READ_ONLY" : "", ")"}));
            BindRow(q, rec);
            q.ExecSQL();
            // If the caller already had a transaction, the insert is committed with
            // CommitRetaining. This makes it durable while keeping the transaction open.
            if (outer)
                dm_.IBTransactionDEF.CommitRetaining();
            tx.Commit();
            return true;
        });
}

bool TDataSentakuListCtl::DeleteDataListRecord(const TDataListRec &rec, bool report) {
    if (ServerListMode)
        return true;
    // In place kind 0, a child row deletes only that child.
    if (PlaceKind == 0 && !IsParentGassan(rec.GASSAN))
        return DeleteDataListChildRecord(rec, report);
    return Reported(report, "TDataSentakuListCtl.DeleteDataListRecord",
                    "データリストの削除に失敗しました。", [&] {
                        TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Writes);
                        TIBQuery &q = *q2_;
                        // Only RECs above DataListCnt are deleted: with DataListCnt 10, rows from
                        // REC 11 up can go, and the first ten never do.
                        q.SetSQL(
                            Lines({"DELETE FROM " + table_,
                                   "WHERE (PASNAME=:PASNAME) AND (REC>:REC)", PlaceCondition()}));
                        q.ParamByName("PASNAME").SetString(rec.PASNAME);
                        q.ParamByName("REC").SetInteger(ProductConstants.DataListCnt);
                        BindKey(q, "DATAPLACEREC", dataPlace_);
                        q.ExecSQL();
                        TDataListRec all = rec;
                        // ROWNO 0 makes the child delete remove every child of this REC. Its
                        // failure is not reported separately.
                        all.ROWNO = 0;
                        DeleteDataListChildRecord(all, false);
                        tx.Commit();
                        return true;
                    });
}

bool TDataSentakuListCtl::DeleteDataListChildRecord(const TDataListRec &rec, bool report) {
    if (ServerListMode)
        return true;
    return Reported(
        report, "TDataSentakuListCtl.DeleteDataListChildRecord",
        "(子)データリストの削除に失敗しました。", [&] {
            TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Writes);
            TIBQuery &q = *q2_;
            // A positive ROWNO deletes that one child. Otherwise all children of the REC in the
            // group are deleted.
            if (rec.ROWNO > 0)
                q.SetSQL(Lines({"DELETE FROM CHILD_DATALIST",
                                "WHERE REC=:REC AND ROWNO=:ROWNO AND GROUPID=:GROUPID"}));
            else
                q.SetSQL(
                    Lines({"DELETE FROM CHILD_DATALIST", "WHERE REC=:REC AND GROUPID=:GROUPID"}));
            BindRow(q, rec);
            q.ExecSQL();
            // For a shared row, the server's child copy is deleted as well.
            if (rec.NETDRIVE == 1)
                DeleteServerDataListChildRecord(rec, false);
            tx.Commit();
            return true;
        });
}

void TDataSentakuListCtl::CompactRecNumbers() {
    // Runs only in place kind 1.
    if (ServerListMode || PlaceKind != 1)
        return;
    TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Writes);
    TIBQuery &q = *q1_;
    q.SetSQL(
        Lines({"SELECT REC FROM " + table_, "WHERE (REC>:REC)", PlaceCondition(), "ORDER BY REC"}));
    q.ParamByName("REC").SetInteger(ProductConstants.DataListCnt);
    BindKey(q, "DATAPLACEREC", dataPlace_);
    // All RECs are read before any update, since both queries share the transaction.
    std::vector<int> recs;
    for (q.Open(); !q.Eof(); q.Next())
        recs.push_back(q.Fields(0).AsInteger());
    q.Close();
    TIBQuery &u = *q2_;
    u.SetSQL(Lines({"UPDATE " + table_ + " SET REC=:NEWREC", "WHERE (REC=:OLDREC)"}));
    // RECs above DataListCnt are renumbered in ascending order: with DataListCnt 10, RECs 11, 14
    // and 20 become 11, 12 and 13. A new number never exceeds the old one, so it cannot collide
    // with a REC not yet moved.
    int next = ProductConstants.DataListCnt + 1;
    for (int old : recs) {
        u.ParamByName("NEWREC").SetInteger(next++);
        u.ParamByName("OLDREC").SetInteger(old);
        u.ExecSQL();
    }
    tx.Commit();
}

// ---------------------------------------------------------------- rows in memory

void TDataSentakuListCtl::ClearDataListRec(TDataListRec &rec, const std::string &path) const {
    rec = TDataListRec{};
    rec.GROUPID = AppEnvironment.GroupId;
    // An empty record still gets the current group and NENDO 1. LocalPath is rebuilt from the
    // path.
    rec.NENDO = 1;
    rec.PASNAME = ExcludeTrailingBackslash(path);
    RecomputeLocalPath(rec, AppEnvironment.SystemDataDir, false);
}

void TDataSentakuListCtl::AssignDataInfo(const TDataInfomationRec &info, TDataListRec &rec) const {
    rec.GROUPID = AppEnvironment.GroupId;
    rec.ENTTEXT = info.DATALISTNAME;
    rec.DATACODE = info.CODE;
    rec.SHOUGOU = info.SHOUGOU;
    rec.NENDO = info.NENDO;
    // A date that does not parse is stored as 0.
    rec.KISHU = TryStrToDate(info.KISHU).value_or(0);
    rec.KIMATU = TryStrToDate(info.KIMATU).value_or(0);
    rec.PeriodText = DateRangeText(rec.KISHU, rec.KIMATU);
    rec.DATATYPE = info.DATAKBN;
    rec.CODETYPE = info.CODEKBN;
    rec.TANTOU = info.TANTO;
    rec.VER_MAJOR = info.VER_MAJOR;
    rec.VER_MINOR1 = info.VER_MINOR1;
    rec.VER_MINOR2 = info.VER_MINOR2;
    rec.VER_TEXT = info.VERSION2;
    rec.UPDATE_LOCK = info.UPDATE_LOCK;
    rec.CLOUD = info.CLOUD_SHARE;
    rec.READ_ONLY = info.READ_ONLY;
    rec.DATALOCK = 0;
    // The group key is GroupId × 10000, computed in 64 bits.
    const std::int64_t groupKey = static_cast<std::int64_t>(AppEnvironment.GroupId) * 10000;
    // The operator code is the remainder after removing the group key: with GroupId 3 and OPCODE
    // 30042, 30042 % 30000 gives 42. A zero group key skips this and avoids division by zero.
    if (info.STATUS == dsLocked && info.OPCODE != 0 && groupKey != 0)
        rec.DATALOCK = static_cast<std::int32_t>(info.OPCODE % groupKey);
    // Sets the flag only when the current operator took the data out; otherwise the existing value
    // stays.
    if (info.SHARE_STATUS == 2 && info.SHARE_OPCODE == AppEnvironment.OperatorCode)
        rec.KYOYULOCK = 1;
    // A positive ROWNO marks the row as a child.
    if (rec.ROWNO > 0)
        rec.GASSAN = kGassanChild;
    // An empty name, or an empty-slot name on a shared row, is replaced by SHOUGOU.
    if (rec.ENTTEXT.empty() || (rec.NETDRIVE == 1 && IsEmptySlotName(rec.ENTTEXT)))
        rec.ENTTEXT = rec.SHOUGOU;
    rec.DisplayName = rec.ENTTEXT;
    RecomputeLocalPath(rec, AppEnvironment.SystemDataDir, false);
}

// ---------------------------------------------------------------- damage

void TDataSentakuListCtl::MarkDamaged(const std::string &dataFolder) {
    const std::string folder = ExcludeTrailingBackslash(dataFolder);
    try {
        int rec = 0;
        int rowNo = 0;
        TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Writes);
        TIBQuery &q = *q2_;
        // In place kind 0, the sub-folder number is the child's ROWNO, and no sub-folder means the
        // parent. Otherwise REC comes from the registered path and only the parent is marked.
        if (PlaceKind == 0) {
            const TDataFolderParts parts = SplitDataFolder(folder, AppEnvironment.SystemDataDir);
            rec = parts.rec;
            rowNo = StrToIntPlatform(parts.subFolder).value_or(0);
        } else {
            q.SetSQL(Lines({"SELECT REC FROM DATALIST",
                            "WHERE (GROUPID=:GROUPID) AND (UPPER(PASNAME)=:PASNAME)"}));
            q.ParamByName("GROUPID").SetInteger(AppEnvironment.GroupId);
            q.ParamByName("PASNAME").SetString(Upper(folder));
            rec = FirstInt(q);
        }
        // Without a REC nothing is written, but the transaction still commits.
        if (rec > 0) {
            if (rowNo == 0) {
                q.SetSQL(Lines({"UPDATE DATALIST SET DATA_STATUS=1", "WHERE REC=:REC"}));
            } else {
                q.SetSQL(Lines({"UPDATE CHILD_DATALIST SET DATA_STATUS=1",
                                "WHERE REC=:REC AND ROWNO=:ROWNO"}));
                q.ParamByName("ROWNO").SetInteger(rowNo);
            }
            q.ParamByName("REC").SetInteger(rec);
            q.ExecSQL();
        }
        tx.Commit();
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDataSentakuListCtl.UpdateDataListRecord",
                      "データリストの更新に失敗しました。", true);
    }
    // The status file says so even when the list could not be written.
    TDataInfomation info(dm_);
    // WriteStatus writes only in place kind 0 or above 2, so in place kinds 1 and 2 the file is
    // left unchanged.
    info.PlaceKind = PlaceKind;
    try {
        info.WriteStatus(folder, dsDamaged);
    } catch (const std::exception &e) {
        ShowErrorDetail("データリストの更新に失敗しました。", e.what());
    }
}

} // namespace vestra
