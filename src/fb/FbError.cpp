#include "fb/FbError.h"

#include "fb/detail/Status.h"
#include "util/Cp932.h"

#include <algorithm>
#include <stdexcept>

namespace vestra::fb {

FbError::FbError(const std::string &message, std::int64_t status, int sqlCode,
                 std::vector<std::int64_t> codes)
    : Exception(message), status_(status), sqlCode_(sqlCode), codes_(std::move(codes)) {
    if (codes_.empty() && status_ != 0) {
        codes_.push_back(status_);
    }
}

bool FbError::Has(std::int64_t code) const noexcept {
    return std::find(codes_.begin(), codes_.end(), code) != codes_.end();
}

namespace detail {

namespace {

bool IsValidUtf8(const std::string &s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        const int extra = c < 0x80           ? 0
                          : (c >> 5) == 0x6  ? 1
                          : (c >> 4) == 0xE  ? 2
                          : (c >> 3) == 0x1E ? 3
                                             : -1;
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
            return false;
        }
        for (int k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 0x2) {
                return false;
            }
        }
        i += extra + 1;
    }
    return true;
}

// File names arrive as UTF-8 and object names in the connection's CP932.
std::string ClientTextToUtf8(const std::string &text) {
    return IsValidUtf8(text) ? text : FromCp932Lossy(text);
}

std::vector<std::int64_t> StatusCodes(const ISC_STATUS *status) {
    std::vector<std::int64_t> codes;
    for (const ISC_STATUS *p = status; *p != isc_arg_end;) {
        const ISC_STATUS arg = *p++;
        switch (arg) {
        case isc_arg_gds:
            codes.push_back(*p++);
            break;
        case isc_arg_cstring:
            p += 2;
            break;
        default:
            ++p;
            break;
        }
    }
    return codes;
}

} // namespace

void Throw(const ISC_STATUS *status) {
    std::string message;
    char buffer[1024];
    const ISC_STATUS *cursor = status;
    while (fb_interpret(buffer, sizeof buffer, &cursor) > 0) {
        if (!message.empty()) {
            message += '\n';
        }
        message += ClientTextToUtf8(buffer);
    }
    const auto codes = StatusCodes(status);
    const std::int64_t first = codes.empty() ? 0 : codes.front();
    const int sqlCode = static_cast<int>(isc_sqlcode(status));
    throw FbError(message, first, sqlCode, codes);
}

void StatusVector::Check() const {
    if (Failed()) {
        Throw(vec);
    }
}

ParamBlock &ParamBlock::Tag(char tag) {
    bytes_.push_back(tag);
    return *this;
}

ParamBlock &ParamBlock::Text(char tag, const std::string &value) {
    if (value.size() > 255) {
        throw Exception("parameter text longer than 255 bytes");
    }
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<char>(value.size()));
    bytes_ += value;
    return *this;
}

ParamBlock &ParamBlock::Text2(char tag, const std::string &value) {
    if (value.size() > 65535) {
        throw Exception("parameter text longer than 65535 bytes");
    }
    bytes_.push_back(tag);
    bytes_.push_back(static_cast<char>(value.size() & 0xFF));
    bytes_.push_back(static_cast<char>((value.size() >> 8) & 0xFF));
    bytes_ += value;
    return *this;
}

ParamBlock &ParamBlock::Int(char tag, std::int32_t value) {
    bytes_.push_back(tag);
    bytes_.push_back(4);
    return Int4Bytes(static_cast<std::uint32_t>(value));
}

ParamBlock &ParamBlock::Int4(char tag, std::uint32_t value) {
    bytes_.push_back(tag);
    return Int4Bytes(value);
}

ParamBlock &ParamBlock::Int4Bytes(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        bytes_.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
    return *this;
}

} // namespace detail
} // namespace vestra::fb
