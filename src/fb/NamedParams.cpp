#include "fb/Statement.h"

#include <cctype>

namespace vestra::fb {

namespace {

bool IsIdentStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}

bool IsIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char &c : out) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return out;
}

char ClosingOf(char open) {
    switch (open) {
    case '(':
        return ')';
    case '[':
        return ']';
    case '{':
        return '}';
    case '<':
        return '>';
    default:
        return open;
    }
}

// Each returns the index just past the construct that starts at i.
std::size_t SkipQuoted(std::string_view sql, std::size_t i) {
    const char quote = sql[i];
    const std::size_t end = sql.find(quote, i + 1);
    // A doubled quote is two adjacent literals to this scanner, which is equivalent.
    return end == std::string_view::npos ? sql.size() : end + 1;
}

std::size_t SkipAlternativeLiteral(std::string_view sql, std::size_t i) {
    // q'<delimiter>...<closing>'
    const char close = ClosingOf(sql[i + 2]);
    for (std::size_t k = i + 3; k + 1 < sql.size(); ++k) {
        if (sql[k] == close && sql[k + 1] == '\'') {
            return k + 2;
        }
    }
    return sql.size();
}

std::size_t SkipLineComment(std::string_view sql, std::size_t i) {
    const std::size_t end = sql.find('\n', i);
    return end == std::string_view::npos ? sql.size() : end;
}

std::size_t SkipBlockComment(std::string_view sql, std::size_t i) {
    const std::size_t end = sql.find("*/", i + 2);
    return end == std::string_view::npos ? sql.size() : end + 2;
}

bool StartsAlternativeLiteral(std::string_view sql, std::size_t i) {
    return (sql[i] == 'q' || sql[i] == 'Q') && i + 2 < sql.size() && sql[i + 1] == '\'' &&
           (i == 0 || !IsIdentChar(sql[i - 1]));
}

} // namespace

ParsedSql MapNamedParams(std::string_view sql) {
    ParsedSql out;
    out.sql.reserve(sql.size());
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
        std::size_t end = i;
        if (c == '\'' || c == '"') {
            end = SkipQuoted(sql, i);
        } else if (StartsAlternativeLiteral(sql, i)) {
            end = SkipAlternativeLiteral(sql, i);
        } else if (c == '-' && next == '-') {
            end = SkipLineComment(sql, i);
        } else if (c == '/' && next == '*') {
            end = SkipBlockComment(sql, i);
        } else if (c == ':' && IsIdentStart(next)) {
            std::size_t k = i + 1;
            while (k < sql.size() && IsIdentChar(sql[k])) {
                ++k;
            }
            out.names.push_back(Upper(sql.substr(i + 1, k - i - 1)));
            out.sql += '?';
            i = k;
            continue;
        } else if (c == ':' && next == '"') {
            const std::size_t k = SkipQuoted(sql, i + 1);
            const std::size_t len = k - i - 2 >= 1 ? k - i - 3 : 0;
            out.names.push_back(std::string(sql.substr(i + 2, len)));
            out.sql += '?';
            i = k;
            continue;
        } else {
            end = i + 1;
        }
        out.sql.append(sql.substr(i, end - i));
        i = end;
    }
    return out;
}

} // namespace vestra::fb
