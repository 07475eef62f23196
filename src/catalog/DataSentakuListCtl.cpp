#include "catalog/DataSentakuListCtl.h"

#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"
#include "DataModule/SettingsStores.h"
#include "appinfo/AppInfo.h"
#include "appinfo/EraDisplay.h"
#include "appinfo/SystemDef.h"
#include "catalog/DataInfomation.h"
#include "catalog/ListSql.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"

namespace vestra {

using namespace listsql;

TDataSentakuListCtl::TDataSentakuListCtl(TDM &dm)
    : dm_(dm), q1_(dm.CreateQuery(TDM::kAccDef)), q2_(dm.CreateQuery(TDM::kAccDef)) {
    const auto key = VersionKey(SysDbVersion.Major, SysDbVersion.Minor1, SysDbVersion.Minor2);
    hasCloud_ = key >= VersionKey(11, 0, 1);
    hasReadOnly_ = key >= VersionKey(12, 0, 0);
}

TDataSentakuListCtl::~TDataSentakuListCtl() = default;

void TDataSentakuListCtl::SetDataPlace(int dataPlace) {
    dataPlace_ = PlaceKind == 0 ? 0 : std::max(0, dataPlace);
    table_ = dataPlace_ == 0 ? "DATALIST" : "DATALIST_EX";
}

std::string TDataSentakuListCtl::PlaceCondition() const {
    return dataPlace_ > 0 ? "AND (DATAPLACEREC=:DATAPLACEREC)" : "";
}

std::string TDataSentakuListCtl::PlaceLiteralCondition() const {
    return dataPlace_ > 0 ? "AND (DATAPLACEREC=" + std::to_string(dataPlace_) + ")" : "";
}

std::string TDataSentakuListCtl::OptionalColumns() const {
    return Lines(
        {hasCloud_ ? ",CLOUD" : ",0 AS CLOUD", hasReadOnly_ ? ",READ_ONLY" : ",0 AS READ_ONLY"});
}

void TDataSentakuListCtl::ReadRow(TIBQuery &q, TDataListRec &rec, bool child) const {
    rec.REC = q.FieldByName("REC").AsInteger();
    fb::Field *rowNo = child ? q.FindField("ROWNO") : nullptr;
    rec.ROWNO = rowNo ? rowNo->AsInteger() : 0;
    rec.GROUPID = AppEnvironment.GroupId;
    rec.DATACODE = q.FieldByName("DATACODE").AsString();
    rec.ENTTEXT = q.FieldByName("ENTTEXT").AsString();
    rec.SHOUGOU = q.FieldByName("SHOUGOU").AsString();
    rec.NENDO = q.FieldByName("NENDO").AsInteger();
    rec.KISHU = q.FieldByName("KISHU").AsDate();
    rec.KIMATU = q.FieldByName("KIMATU").AsDate();
    rec.PeriodText = DateRangeText(rec.KISHU, rec.KIMATU);
    rec.NETDRIVE = q.FieldByName("NETDRIVE").AsInteger();
    rec.PASNAME = NormalizeRegisteredPath(q.FieldByName("PASNAME").AsString());
    rec.DATATYPE = q.FieldByName("DATATYPE").AsInteger();
    rec.CODETYPE = q.FieldByName("CODETYPE").AsInteger();
    rec.DATALOCK = q.FieldByName("DATALOCK").AsInteger();
    rec.KYOYULOCK = q.FieldByName("KYOYULOCK").AsInteger();
    rec.TANTOU = q.FieldByName("TANTOU").AsInteger();
    rec.VER_MAJOR = q.FieldByName("VER_MAJOR").AsInteger();
    rec.VER_MINOR1 = q.FieldByName("VER_MINOR1").AsInteger();
    rec.VER_MINOR2 = q.FieldByName("VER_MINOR2").AsInteger();
    rec.VER_TEXT = q.FieldByName("VER_TEXT").AsString();
    rec.UPDATE_LOCK = q.FieldByName("UPDATE_LOCK").AsInteger();
    rec.GASSAN = static_cast<std::uint8_t>(q.FieldByName("GASSAN").AsInteger());
    rec.DisplayName = rec.ENTTEXT;
    rec.DATA_STATUS = static_cast<std::uint8_t>(q.FieldByName("DATA_STATUS").AsInteger());
    rec.YOBI1 = q.FieldByName("YOBI1").AsString();
    rec.YOBI2 = q.FieldByName("YOBI2").AsString();
    rec.YOBI3 = q.FieldByName("YOBI3").AsString();
    rec.CLOUD = static_cast<std::uint8_t>(q.FieldByName("CLOUD").AsInteger());
    rec.READ_ONLY = q.FieldByName("READ_ONLY").AsInteger();
    RecomputeLocalPath(rec, AppEnvironment.SystemDataDir, true);
}

// Binds every column parameter the statement has (the lists differ per statement).
void TDataSentakuListCtl::BindRow(TIBQuery &q, const TDataListRec &rec) const {
    auto text = [&](const char *name, const std::string &value) {
        if (q.HasParam(name))
            q.ParamByName(name).SetString(value);
    };
    auto number = [&](const char *name, std::int32_t value) {
        if (q.HasParam(name))
            q.ParamByName(name).SetInteger(value);
    };
    auto date = [&](const char *name, TDate value) {
        if (!q.HasParam(name))
            return;
        if (value == 0)
            q.ParamByName(name).SetNull();
        else
            q.ParamByName(name).SetDate(value);
    };
    number("REC", rec.REC);
    number("ROWNO", rec.ROWNO);
    number("GROUPID", AppEnvironment.GroupId);
    number("DATAPLACEREC", dataPlace_);
    text("PASNAME", rec.PASNAME);
    text("ENTTEXT", rec.ENTTEXT);
    text("SHOUGOU", rec.SHOUGOU);
    number("NETDRIVE", rec.NETDRIVE);
    number("DATATYPE", rec.DATATYPE);
    number("CODETYPE", rec.CODETYPE);
    number("NENDO", rec.NENDO);
    date("KISHU", rec.KISHU);
    date("KIMATU", rec.KIMATU);
    number("DATALOCK", rec.DATALOCK);
    number("KYOYULOCK", rec.KYOYULOCK);
    number("TANTOU", rec.TANTOU);
    number("VER_MAJOR", rec.VER_MAJOR);
    number("VER_MINOR1", rec.VER_MINOR1);
    number("VER_MINOR2", rec.VER_MINOR2);
    text("VER_TEXT", rec.VER_TEXT);
    number("UPDATE_LOCK", rec.UPDATE_LOCK);
    number("GASSAN", rec.GASSAN);
    text("DATACODE", rec.DATACODE);
    number("DATA_STATUS", rec.DATA_STATUS);
    text("YOBI1", rec.YOBI1);
    text("YOBI2", rec.YOBI2);
    text("YOBI3", rec.YOBI3);
    number("CLOUD", rec.CLOUD);
    number("READ_ONLY", rec.READ_ONLY);
}

// ---------------------------------------------------------------- loading

namespace {

std::string OrderBy(int sort, bool desc) {
    switch (sort) {
    case dlsName:
        return desc ? "ORDER BY ENTTEXT DESC,NENDO DESC,REC DESC"
                    : "ORDER BY ENTTEXT,NENDO DESC,REC";
    case dlsNendo:
        return desc ? "ORDER BY NENDO DESC,REC DESC" : "ORDER BY NENDO,REC";
    case dlsKishu:
        return desc ? "ORDER BY KISHU DESC,REC DESC" : "ORDER BY KISHU,REC";
    case dlsPath:
        return desc ? "ORDER BY UPPER(PASNAME) DESC,REC DESC" : "ORDER BY UPPER(PASNAME),REC";
    case dlsVersion:
        return desc ? "ORDER BY VER_MAJOR DESC,VER_MINOR1 DESC,VER_MINOR2 DESC,REC DESC"
                    : "ORDER BY VER_MAJOR,VER_MINOR1,VER_MINOR2,REC";
    case dlsCode:
        return desc ? "ORDER BY DATACODE DESC,NENDO DESC,REC DESC"
                    : "ORDER BY DATACODE,NENDO DESC,REC";
    default:
        return desc ? "ORDER BY REC DESC" : "ORDER BY REC";
    }
}

std::string UnnamedOrderBy(int sort, bool desc) {
    if (sort == dlsPath)
        return desc ? "ORDER BY PASNAME DESC,REC DESC" : "ORDER BY PASNAME,REC";
    return desc ? "ORDER BY REC DESC" : "ORDER BY REC";
}

} // namespace

void TDataSentakuListCtl::LoadParents(const std::string &sql) {
    TIBQuery &q = *q1_;
    q.SetSQL(sql);
    BindKey(q, "GROUPID", AppEnvironment.GroupId);
    BindKey(q, "DATAPLACEREC", dataPlace_);
    for (q.Open(); !q.Eof(); q.Next()) {
        TDataSentakuRec rec;
        ReadRow(q, rec, false);
        items_.push_back(std::move(rec));
    }
    q.Close();
}

void TDataSentakuListCtl::LoadChildren() {
    TIBQuery &q = *q1_;
    q.SetSQL(
        Lines({"SELECT COUNT(REC) AS RECCNT FROM CHILD_DATALIST", "WHERE (GROUPID=:GROUPID)"}));
    q.ParamByName("GROUPID").SetInteger(AppEnvironment.GroupId);
    q.Open();
    children_.reserve(q.Eof() ? 0 : static_cast<std::size_t>(std::max(0, q.Fields(0).AsInteger())));
    q.Close();
    q.SetSQL(Lines({kChildSelect, kColumns2, OptionalColumns(), "FROM CHILD_DATALIST",
                    "WHERE (GROUPID=:GROUPID)", "ORDER BY REC,PASNAME"}));
    q.ParamByName("GROUPID").SetInteger(AppEnvironment.GroupId);
    for (q.Open(); !q.Eof(); q.Next()) {
        TDataListRec child;
        ReadRow(q, child, true);
        children_.push_back(child);
        for (TDataSentakuRec &parent : items_) {
            if (parent.REC == child.REC) {
                parent.Children.push_back(child);
                parent.ChildCount = static_cast<std::int32_t>(parent.Children.size());
                break;
            }
        }
    }
    q.Close();
}

bool TDataSentakuListCtl::Execute(int sort, bool descending) {
    items_.clear();
    children_.clear();
    if (ServerListMode)
        return true;
    const bool namedFirst = sort >= dlsName && sort <= dlsCode;
    try {
        TransactionScope tx(dm_.IBTransactionDEF, TransactionScope::Work::Writes);
        TIBQuery &q = *q1_;
        q.SetSQL(Lines({"SELECT COUNT(REC) AS RECCNT FROM " + table_, "WHERE (GROUPID=:GROUPID)",
                        PlaceCondition()}));
        BindKey(q, "GROUPID", AppEnvironment.GroupId);
        BindKey(q, "DATAPLACEREC", dataPlace_);
        q.Open();
        items_.reserve(q.Eof() ? 0
                               : static_cast<std::size_t>(std::max(0, q.Fields(0).AsInteger())));
        q.Close();
        LoadParents(Lines({kParentSelect, kColumns2, OptionalColumns(), "FROM " + table_,
                           "WHERE (GROUPID=:GROUPID)", namedFirst ? "AND (ENTTEXT<>'')" : "",
                           PlaceCondition(), OrderBy(sort, descending)}));
        if (namedFirst)
            LoadParents(Lines({kUnnamedSelect, kColumns2, OptionalColumns(), "FROM " + table_,
                               "WHERE (GROUPID=:GROUPID) AND (ENTTEXT='')", PlaceCondition(),
                               UnnamedOrderBy(sort, descending)}));
        LoadChildren();
        tx.Commit();
        return true;
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDataSentakuListCtl.Execute", "データリストの取得に失敗しました。", true);
    }
    return false;
}

} // namespace vestra
