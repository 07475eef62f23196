#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vestra::fb {
class Attachment;
}

namespace vestra::sample {

// The schema scripts, as written in sample/sql (built into the library).
std::string_view SystemSql();
std::string_view SystemProceduresSql();
std::string_view DataSql();
std::string_view DataLegacySql();

// Splits a script into statements at its terminator (";" until a "SET TERM x ;" changes it),
// leaving terminators inside string literals, quoted names and comments alone.
std::vector<std::string> SplitScript(std::string_view script);

// Runs a script statement by statement in one transaction per DDL statement, as isql does;
// "COMMIT" commits. Throws fb::FbError naming nothing more than Firebird does.
void RunScript(fb::Attachment &db, std::string_view script);
// Runs statements as written (":" is no parameter) the same way.
void RunStatements(fb::Attachment &db, const std::vector<std::string> &statements);
// The same on a database file, attached as the embedded engine's SYSDBA.
void RunStatements(const std::string &path, const std::vector<std::string> &statements);

struct DataVersion {
    int major = 14;
    int minor1 = 0;
    int minor2 = 0;
};

enum class DataSchema {
    Current,
    // Without the columns later versions of the source database added (TEIRITU250, TEIRITU200,
    // SYUTOKUKAGAKUCHOSEI, ACCDEF1 READ_ONLY, SDAI_HASUU3, KURIKOSI1/2, CLOUD_LINE/TIME,
    // GENKA_HWORD6).
    WithoutLaterColumns,
};

// An empty system definition database: tables, procedures, the era table, the authority levels
// and the version row 14.0.0. Fails when the file exists.
void CreateSystemDatabase(const std::string &path);

// An empty user data database: tables and its version row. Fails when the file exists.
void CreateDataDatabase(const std::string &path, DataVersion version = {},
                        DataSchema schema = DataSchema::Current);

// Attaches an existing database as the embedded engine's SYSDBA.
void AttachEmbedded(fb::Attachment &db, const std::string &path);

} // namespace vestra::sample
