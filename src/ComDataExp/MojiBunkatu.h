#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

// Cuts a text at a delimiter (version texts "14.0.0") or into pieces of at most n CP932 bytes
// (names spread over two 16-byte columns).
class TMojiBunkatu {
public:
    // An ASCII character: it can never stand inside a multi-byte character.
    char Delimiter = ',';
    std::vector<std::string> Items;
    int Count = 0;

    void Clear();
    // The platform's delimited-list rules: blanks and control characters separate items too, an
    // item in double quotes may hold delimiters and blanks ("" inside stands for one quote), a
    // delimiter at the very end adds an empty item. At least one (empty) item.
    void Split(std::string_view text);
    // Pieces of at most n bytes in CP932, a double-byte character never cut; with n = 1 such a
    // character forms a 2-byte piece of its own. Throws Cp932Error for a character CP932 lacks
    // and vestra::Exception for n < 1 (no piece could ever be made).
    void SplitByBytes(std::string_view text, int n);
    // Items[i], or the empty text outside 0 to Count - 1.
    std::string Get(int i) const;

private:
    void SetItems(std::vector<std::string> items);
};

} // namespace vestra
