#include "ComDataExp/MojiBunkatu.h"

#include "util/Cp932.h"
#include "util/TextUtils.h"

namespace vestra {
namespace {

constexpr char Quote = '"';

bool IsSeparatingBlank(char c) {
    return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

void SkipBlanks(std::string_view text, std::size_t &i) {
    while (i < text.size() && IsSeparatingBlank(text[i]))
        ++i;
}

// From the opening quote at i to the closing one; an unterminated item runs to the end.
std::string ReadQuoted(std::string_view text, std::size_t &i) {
    std::string item;
    ++i;
    while (i < text.size()) {
        if (text[i] == Quote) {
            if (i + 1 < text.size() && text[i + 1] == Quote) {
                item += Quote;
                i += 2;
                continue;
            }
            ++i;
            return item;
        }
        item += text[i++];
    }
    return item;
}

std::string ReadPlain(std::string_view text, std::size_t &i, char delimiter) {
    const std::size_t start = i;
    while (i < text.size() && !IsSeparatingBlank(text[i]) && text[i] != delimiter)
        ++i;
    return std::string(text.substr(start, i - start));
}

} // namespace

void TMojiBunkatu::Clear() {
    Items.clear();
    Count = 0;
}

void TMojiBunkatu::Split(std::string_view text) {
    // The platform's parser reads a zero-terminated text.
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> items;
    std::size_t i = 0;
    SkipBlanks(text, i);
    while (i < text.size()) {
        items.push_back(text[i] == Quote ? ReadQuoted(text, i) : ReadPlain(text, i, Delimiter));
        SkipBlanks(text, i);
        if (i < text.size() && text[i] == Delimiter) {
            if (i + 1 == text.size())
                items.emplace_back();
            ++i;
            SkipBlanks(text, i);
        }
    }
    SetItems(std::move(items));
}

void TMojiBunkatu::SplitByBytes(std::string_view text, int n) {
    std::vector<std::string> items;
    for (const auto &piece : sjis::SplitByBytes(ToCp932(text), n))
        items.push_back(FromCp932(piece));
    SetItems(std::move(items));
}

std::string TMojiBunkatu::Get(int i) const {
    return i >= 0 && i < Count ? Items[static_cast<std::size_t>(i)] : std::string();
}

void TMojiBunkatu::SetItems(std::vector<std::string> items) {
    Clear();
    Items = std::move(items);
    if (Items.empty())
        Items.emplace_back();
    Count = static_cast<int>(Items.size());
}

} // namespace vestra
