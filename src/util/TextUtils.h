#pragma once
#include "util/Currency.h"
#include "util/DateTime.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

// Shift-JIS (code page 932) byte helpers. Lengths in the database and in the intermediate file
// are counted in these bytes, so the cuts follow the bytes exactly. Positions are 1-based byte
// positions. Any byte string is accepted: bytes that are not valid CP932 are carried through,
// never rejected.
namespace sjis {

inline constexpr char FullWidthBlank[] = "\x81\x40";

// First byte of a double-byte character: 0x81-0x9F or 0xE0-0xFC.
constexpr bool IsLeadByte(unsigned char b) {
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// A possible second byte: 0x40-0x7E or 0x80-0xFC.
constexpr bool IsTrailByte(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}
// Whether the byte at position p is a lead byte, judged by a scan from the start; beyond the end
// the state of the last byte; false for p < 1 or an empty text.
bool IsLeadByteAt(std::string_view text, int p);
// Blanks out a lead byte whose follower is no trail byte (both bytes) and a lead byte at the end.
std::string FixBrokenDbcs(std::string_view text);
// The first n bytes, blank-padded to n (up to 510), a cut character at the end made a blank.
std::string LeftB(std::string_view text, int n);
// The last n bytes, blank-padded on the left to n (up to 510); no repair: the result may start
// with the second byte of a character.
std::string RightB(std::string_view text, int n);
// Trims bytes 0x00-0x20 and full-width blanks at both ends.
std::string TrimZen(std::string_view text);
// Drops every half-width and full-width blank; any other byte stays.
std::string DelSpaces(std::string_view text);
// Pieces of at most n bytes that never end inside a double-byte character (n >= 1; with n = 1 a
// double-byte character forms a piece of its own). At least one piece (empty for an empty text).
std::vector<std::string> SplitByBytes(std::string_view text, int n);

} // namespace sjis

// The longest text SpaceStr makes.
inline constexpr int MaxSpaceStr = 510;

using sjis::IsLeadByte;
using sjis::IsTrailByte;

// n blanks; empty when n is greater than 510 or not positive.
std::string SpaceStr(int n);

// The same helpers on the program's UTF-8 text, counting the bytes of its CP932 form. They
// convert to CP932, apply the byte helper and convert back; a character CP932 lacks (or invalid
// UTF-8) raises Cp932Error naming its position rather than being dropped.
bool IsLeadByteAt(std::string_view utf8, int p);
std::string FixBrokenDbcs(std::string_view utf8);
std::string LeftB(std::string_view utf8, int n);
// Where the cut falls inside a double-byte character, that half character becomes a blank (as
// LeftB does at its end): the byte form's orphan second byte is no text of its own and would
// read back as a wrong character.
std::string RightB(std::string_view utf8, int n);
// A UTF-8 text and its CP932 bytes agree on blanks, so these work on the characters directly and
// accept any text, also characters CP932 lacks.
std::string TrimZen(std::string_view utf8);
std::string DelSpaces(std::string_view utf8);
// Removes every tab, carriage return and line feed.
std::string DelCtrlChars(std::string_view text);
// The n-th field (from 1) of a text separated by separator; empty when there is none. Line breaks
// in the text separate fields too.
std::string GetField(std::string_view text, std::string_view separator, int n);
// Cuts the text at separator into fields (from 0) after dropping a "//" comment; returns the
// number of separators met (the index of the last field), 0 for an empty text (fields untouched).
// Fields beyond the capacity of the span are not stored.
int SplitStr(std::string_view text, char separator, std::span<std::string> fields);

// The platform's trim: bytes 0x00-0x20 at both ends.
std::string_view PlatformTrim(std::string_view text);
// Blanks and tabs at both ends.
std::string_view TrimSpaceTab(std::string_view text);
// The platform's split into lines: a line ends at CR, LF or CR LF; a final break adds no line.
// The pieces point into text.
std::vector<std::string_view> SplitLines(std::string_view text);
// The platform's integer reader: an optional sign, then decimal digits, or hex digits after "$"
// or "0x" that spell the 32 bits ("$FFFFFFFF" is -1); nullopt for anything else (blanks too) and
// out of range.
std::optional<std::int32_t> StrToIntPlatform(std::string_view text);
// Only ASCII letters change: the text may be UTF-8 or CP932.
std::string AsciiUpper(std::string text);
std::string AsciiLower(std::string text);
// The full-width form of a UTF-8 text: ASCII to its full-width letters (a blank to U+3000),
// half-width katakana to full-width katakana with a following voicing mark joined in; every other
// character stays.
std::string ToFullWidth(std::string_view utf8);
// Full-width small letters ａ-ｚ to their capitals Ａ-Ｚ; every other character stays.
std::string FullWidthUpper(std::string_view utf8);

// The conversions that never fail: 0 for a text that is no amount or date.
Currency StrToCurrDef0(std::string_view text);
TDate StrToDateDef0(std::string_view text);
// kind 2 "yy/mm/dd", kind 4 "yyyy/mm/dd", any other "yyyy/mm/dd hh:nn"; empty for the zero date.
std::string DateToText(int kind, TDateTime date);

} // namespace vestra
