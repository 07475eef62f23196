#pragma once
// Statement pieces shared by the data list operations (not part of the catalog's interface).
#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"

#include <initializer_list>
#include <string>

namespace vestra::listsql {

constexpr const char *kParentSelect =
    "SELECT REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,"
    "KYOYULOCK,TANTOU,";
constexpr const char *kUnnamedSelect =
    "SELECT REC,SHOUGOU,ENTTEXT,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,"
    "KYOYULOCK,TANTOU,";
constexpr const char *kByRecSelect =
    "SELECT REC,0 AS ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
    "DATALOCK,KYOYULOCK,TANTOU,";
constexpr const char *kChildSelect =
    "SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
    "DATALOCK,KYOYULOCK,TANTOU,";
constexpr const char *kColumns2 =
    "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,"
    "YOBI3";

// The statement's lines joined as the platform's string list does; empty lines are left out.
inline std::string Lines(std::initializer_list<std::string> lines) {
    std::string sql;
    for (const std::string &line : lines) {
        if (line.empty())
            continue;
        if (!sql.empty())
            sql += "\r\n";
        sql += line;
    }
    return sql;
}

// Sets an integer parameter when the statement has it.
inline void BindKey(TIBQuery &q, const char *name, int value) {
    if (q.HasParam(name))
        q.ParamByName(name).SetInteger(value);
}

inline void BindText(TIBQuery &q, const char *name, const std::string &value) {
    if (q.HasParam(name))
        q.ParamByName(name).SetString(value);
}

// Runs `work` with the report flag's meaning: set, a database error is reported under the
// operation's context and message and gives false; clear, it reaches the caller.
template <class Work>
bool Reported(bool report, const char *context, const char *message, Work &&work) {
    try {
        return work();
    } catch (const fb::FbError &e) {
        if (!report)
            throw;
        ReportDbError(e, context, message, true);
    } catch (const std::exception &e) {
        if (!report)
            throw;
        ShowErrorDetail(message, e.what());
    }
    return false;
}

} // namespace vestra::listsql
