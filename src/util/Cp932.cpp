#include "util/Cp932.h"

#include <cerrno>
#include <iconv.h>
#include <memory>

namespace vestra {
namespace {

struct IconvCloser {
    void operator()(void *cd) const noexcept { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle OpenConverter(const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw Exception(std::string("iconv cannot convert ") + from + " to " + to);
    return IconvHandle(cd);
}

// Converters are stateless between calls once reset, so one per thread suffices.
iconv_t Converter(bool toCp932) {
    thread_local IconvHandle toSjis = OpenConverter("CP932", "UTF-8");
    thread_local IconvHandle fromSjis = OpenConverter("UTF-8", "CP932");
    return static_cast<iconv_t>(toCp932 ? toSjis.get() : fromSjis.get());
}

enum class OnError { Throw, Replace };

bool IsAscii(std::string_view text) noexcept {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string Convert(std::string_view in, bool toCp932, OnError onError) {
    // Code page 932 is ASCII below 0x80 (0x5C and 0x7E included), so ASCII text, the most of
    // what passes here (codes, numbers, element texts), needs no converter.
    if (IsAscii(in))
        return std::string(in);
    std::string out;
    iconv_t cd = Converter(toCp932);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    out.resize(in.size() * 2 + 8);
    char *src = const_cast<char *>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t written = 0;
    while (srcLeft > 0) {
        char *dst = out.data() + written;
        std::size_t dstLeft = out.size() - written;
        std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        written = out.size() - dstLeft;
        if (rc != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            out.resize(out.size() * 2);
            continue;
        }
        const std::size_t position = in.size() - srcLeft;
        if (onError == OnError::Replace && !toCp932) {
            out.resize(written);
            out += "\xEF\xBF\xBD";
            out.resize(out.size() + srcLeft * 2 + 8);
            written += 3;
            ++src;
            --srcLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        const bool truncated = errno == EINVAL;
        throw Cp932Error(std::string(toCp932 ? "文字列をシフトJIS(CP932)に変換できません"
                                             : "シフトJIS(CP932)として読めないバイトがあります") +
                             (truncated ? "(末尾の文字が途中で切れています)" : "") + " 位置 " +
                             std::to_string(position + 1) + " バイト目",
                         position);
    }
    out.resize(written);
    return out;
}

} // namespace

std::string ToCp932(std::string_view utf8) {
    return Convert(utf8, true, OnError::Throw);
}
std::string FromCp932(std::string_view cp932) {
    return Convert(cp932, false, OnError::Throw);
}
std::string FromCp932Lossy(std::string_view cp932) {
    return Convert(cp932, false, OnError::Replace);
}
std::size_t Cp932Length(std::string_view utf8) {
    return ToCp932(utf8).size();
}

} // namespace vestra
