#include "Schema.h"

#include "fb/Fb.h"

#include <cctype>

namespace vestra::sample {

namespace {

bool StartsWithWordsIgnoreCase(std::string_view text, std::string_view words) {
    std::size_t i = 0;
    std::size_t w = 0;
    while (w < words.size()) {
        if (words[w] == ' ') {
            if (i >= text.size() || !std::isspace(static_cast<unsigned char>(text[i]))) {
                return false;
            }
            while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
                ++i;
            }
            ++w;
            continue;
        }
        if (i >= text.size() || std::toupper(static_cast<unsigned char>(text[i])) !=
                                    static_cast<unsigned char>(words[w])) {
            return false;
        }
        ++i;
        ++w;
    }
    return true;
}

std::string Trim(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) {
        ++b;
    }
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) {
        --e;
    }
    return std::string(text.substr(b, e - b));
}

// Drops leading comment lines so that "SET TERM" and "COMMIT" are recognised after them.
std::string_view SkipLeadingComments(std::string_view text) {
    for (;;) {
        std::size_t i = 0;
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        text.remove_prefix(i);
        if (text.starts_with("--")) {
            const std::size_t nl = text.find('\n');
            text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        } else if (text.starts_with("/*")) {
            const std::size_t end = text.find("*/");
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
        } else {
            return text;
        }
    }
}

} // namespace

std::vector<std::string> SplitScript(std::string_view script) {
    std::vector<std::string> out;
    std::string term = ";";
    std::string current;
    std::size_t i = 0;
    auto flush = [&]() {
        const std::string stmt = Trim(SkipLeadingComments(current));
        current.clear();
        if (stmt.empty()) {
            return;
        }
        if (StartsWithWordsIgnoreCase(stmt, "SET TERM ")) {
            // "SET TERM ^ " ended by the old terminator: the new one is the last word.
            term = Trim(stmt.substr(stmt.find_last_of(" \t\r\n") + 1));
            return;
        }
        out.push_back(stmt);
    };
    while (i < script.size()) {
        const char c = script[i];
        const char next = i + 1 < script.size() ? script[i + 1] : '\0';
        std::size_t end = i + 1;
        if (c == '\'' || c == '"') {
            const std::size_t close = script.find(c, i + 1);
            end = close == std::string_view::npos ? script.size() : close + 1;
        } else if (c == '-' && next == '-') {
            const std::size_t nl = script.find('\n', i);
            end = nl == std::string_view::npos ? script.size() : nl;
        } else if (c == '/' && next == '*') {
            const std::size_t close = script.find("*/", i + 2);
            end = close == std::string_view::npos ? script.size() : close + 2;
        } else if (script.substr(i).starts_with(term)) {
            flush();
            i += term.size();
            continue;
        }
        current.append(script.substr(i, end - i));
        i = end;
    }
    flush();
    return out;
}

void RunStatements(fb::Attachment &db, const std::vector<std::string> &statements) {
    fb::Transaction tr(db);
    for (const std::string &stmt : statements) {
        if (StartsWithWordsIgnoreCase(stmt, "COMMIT") && stmt.size() == 6) {
            tr.Commit();
            continue;
        }
        fb::Statement s(db, tr);
        s.Prepare(stmt, false);
        s.Execute();
        // DDL takes effect for the statements after it only once committed.
        if (!s.IsSelect()) {
            tr.Commit();
        }
    }
    tr.Commit();
}

void RunStatements(const std::string &path, const std::vector<std::string> &statements) {
    fb::Attachment db;
    AttachEmbedded(db, path);
    RunStatements(db, statements);
}

void RunScript(fb::Attachment &db, std::string_view script) {
    RunStatements(db, SplitScript(script));
}

void AttachEmbedded(fb::Attachment &db, const std::string &path) {
    fb::ConnectParams params;
    params.database = path;
    db.Attach(params);
}

namespace {

void CreateEmpty(fb::Attachment &db, const std::string &path) {
    fb::ConnectParams params;
    params.database = path;
    params.forcedWrites = false;
    db.Create(params);
}

void Exec(fb::Attachment &db, fb::Transaction &tr, std::string_view sql) {
    fb::Statement s(db, tr);
    s.ExecSql(sql, false);
}

} // namespace

void CreateSystemDatabase(const std::string &path) {
    fb::Attachment db;
    CreateEmpty(db, path);
    RunScript(db, SystemSql());
    RunScript(db, SystemProceduresSql());
    fb::Transaction tr(db);
    Exec(db, tr, "INSERT INTO VERSION (MAJOR, MINOR1, MINOR2) VALUES (14, 0, 0)");
    // The era table of the source product: the newest era first when read by YEAROFFSET.
    Exec(db, tr,
         "INSERT INTO GENGO (GNAME, GSIGN, STARTDATE, YEAROFFSET) "
         "SELECT '令和', 'R', DATE '2019-05-01', 2019 FROM RDB$DATABASE UNION ALL "
         "SELECT '平成', 'H', DATE '1989-01-08', 1989 FROM RDB$DATABASE UNION ALL "
         "SELECT '昭和', 'S', DATE '1926-12-25', 1926 FROM RDB$DATABASE UNION ALL "
         "SELECT '大正', 'T', DATE '1912-07-30', 1912 FROM RDB$DATABASE UNION ALL "
         "SELECT '明治', 'M', DATE '1868-09-08', 1868 FROM RDB$DATABASE");
    Exec(db, tr,
         "INSERT INTO LEVELNAME (LEVELNO, NAME) "
         "SELECT 1, '一般' FROM RDB$DATABASE UNION ALL "
         "SELECT 5, '管理者' FROM RDB$DATABASE UNION ALL "
         "SELECT 9, 'システム管理者' FROM RDB$DATABASE");
    tr.Commit();
}

void CreateDataDatabase(const std::string &path, DataVersion version, DataSchema schema) {
    fb::Attachment db;
    CreateEmpty(db, path);
    RunScript(db, DataSql());
    if (schema == DataSchema::WithoutLaterColumns) {
        RunScript(db, DataLegacySql());
    }
    fb::Transaction tr(db);
    fb::Statement s(db, tr);
    s.Prepare("INSERT INTO ACCVERSION (REC, MAJOR, MINOR1, MINOR2) VALUES (1, :MAJOR, :MINOR1, "
              ":MINOR2)");
    s.ParamByName("MAJOR").SetInteger(version.major);
    s.ParamByName("MINOR1").SetInteger(version.minor1);
    s.ParamByName("MINOR2").SetInteger(version.minor2);
    s.Execute();
    tr.Commit();
}

} // namespace vestra::sample
