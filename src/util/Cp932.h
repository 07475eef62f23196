#pragma once
#include "util/Exception.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace vestra {

// Windows code page 932 is the text of every edge (database, ini files, log, intermediate file);
// inside the program text is UTF-8. glibc's "SHIFT_JIS" rejects ㈱ and ①, so only "CP932" is used.
class Cp932Error : public Exception {
public:
    Cp932Error(const std::string &what, std::size_t position)
        : Exception(what), position_(position) {}
    // 0-based byte offset of the offending input.
    std::size_t position() const noexcept { return position_; }

private:
    std::size_t position_;
};

// UTF-8 → CP932 bytes. Throws Cp932Error naming the position of a character CP932 lacks.
std::string ToCp932(std::string_view utf8);
// CP932 bytes → UTF-8. Throws Cp932Error naming the position of bytes that are not CP932.
std::string FromCp932(std::string_view cp932);
// As FromCp932, but an undecodable byte becomes U+FFFD instead of an error (display, logs).
std::string FromCp932Lossy(std::string_view cp932);
// The number of bytes the text takes in CP932 (text the program holds is always encodable or
// throws).
std::size_t Cp932Length(std::string_view utf8);

} // namespace vestra
