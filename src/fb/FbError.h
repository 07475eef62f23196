#pragma once
#include "util/Exception.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vestra::fb {

// An error reported by the Firebird client: the first status code of the status vector
// (for example 335544344), the SQL code (for example -902) and the client's text in UTF-8,
// its lines joined by "\n".
class FbError : public Exception {
public:
    FbError(const std::string &message, std::int64_t status, int sqlCode,
            std::vector<std::int64_t> codes = {});

    std::int64_t Status() const noexcept { return status_; }
    int SqlCode() const noexcept { return sqlCode_; }
    // Every status code of the vector, in order (the first one is Status()).
    const std::vector<std::int64_t> &Codes() const noexcept { return codes_; }
    bool Has(std::int64_t code) const noexcept;

private:
    std::int64_t status_;
    int sqlCode_;
    std::vector<std::int64_t> codes_;
};

// Well-known status codes the program reacts to.
namespace status {
inline constexpr std::int64_t ArithExcept = 335544321;
inline constexpr std::int64_t BadDpbContent = 335544325;
inline constexpr std::int64_t Bugcheck = 335544333;
inline constexpr std::int64_t IoError = 335544344;
inline constexpr std::int64_t LockConflict = 335544345;
inline constexpr std::int64_t NoDuplicate = 335544349;
inline constexpr std::int64_t NetworkError = 335544721;
inline constexpr std::int64_t LoginFailed = 335544472;
inline constexpr std::int64_t NotADatabase = 335544323; // "file ... is not a valid database"
inline constexpr std::int64_t UniqueKeyViolation = 335544665;
inline constexpr std::int64_t Deadlock = 335544336;
inline constexpr std::int64_t UpdateConflict = 335544451;
} // namespace status

} // namespace vestra::fb
