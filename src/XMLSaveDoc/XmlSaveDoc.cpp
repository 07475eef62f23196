#include "XMLSaveDoc/XmlSaveDoc.h"

#include "XMLSaveDoc/XmlFileStream.h"
#include "util/Cp932.h"
#include "util/Exception.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <functional>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <mutex>
#include <random>

namespace vestra {

namespace {

const xmlChar *X(const std::string &s) {
    return reinterpret_cast<const xmlChar *>(s.c_str());
}

} // namespace

void TXmlSaveDoc::UseCp932ForShiftJis() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        // glibc's SHIFT_JIS lacks the Windows extensions (㈱ ①) and libxml2 would silently
        // write them as character references; the file's real code page is 932.
        xmlAddEncodingAlias("CP932", "Shift_JIS");
    });
}

namespace {

// Readers fold CR LF and CR into LF, while the serializer would write CR as "&#13;".
std::string NormalizeLineEnds(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return out;
}

// Receives the serializer's bytes. Every "&" of content leaves the serializer as "&amp;" and
// neither "&" nor "#" is ever a CP932 trail byte, so "&#" can only be a character reference:
// either a line break or tab of an attribute value, which a reader turns back into itself, or a
// character the encoding lacks, which must not reach the file.
struct Sink {
    explicit Sink(std::function<void(std::string_view)> p) : put(std::move(p)) {}

    std::function<void(std::string_view)> put;
    std::exception_ptr error;
    char last = '\0';
    std::string pending;   // a reference being read, possibly across chunks
    std::string reference; // the first reference of a character the encoding lacks

    static bool IsWhitespace(const std::string &ref) {
        return ref == "&#9;" || ref == "&#10;" || ref == "&#13;";
    }

    void Scan(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size() && reference.empty(); ++i) {
            const char c = bytes[i];
            if (!pending.empty()) {
                pending += c;
                if (c == ';') {
                    if (!IsWhitespace(pending))
                        reference = pending;
                    pending.clear();
                }
            } else if (last == '&' && c == '#') {
                pending = "&#";
            }
            last = c;
        }
    }

    // The first reference of a lacking character, also one the output ended inside.
    std::string Unwritable() const { return reference.empty() ? pending : reference; }

    static int Write(void *context, const char *buffer, int len) {
        auto *sink = static_cast<Sink *>(context);
        try {
            const std::string_view bytes(buffer, static_cast<std::size_t>(len));
            sink->Scan(bytes);
            sink->put(bytes);
            return len;
        } catch (...) {
            // No exception may cross libxml2's C frames; it is rethrown after the save.
            if (!sink->error)
                sink->error = std::current_exception();
            return -1;
        }
    }
};

// Control characters other than tab and line ends cannot stand in an XML 1.0 document, not even
// as references: every text loses them on its way to the file, whichever path writes it. No
// byte below 0x20 is ever part of a multi-byte character, in UTF-8 or in code page 932.
constexpr bool IsDroppedControl(unsigned char c) {
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

std::string WithoutControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (!IsDroppedControl(static_cast<unsigned char>(c)))
            out += c;
    return out;
}

// The serializer's second escaping of a text Escape has already escaped, on code page 932 bytes
// (none of these characters is ever a trail byte). Line ends fold as NormalizeLineEnds does;
// control characters are dropped.
constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> table{};
    for (const unsigned char c : {'&', '<', '>', '"', '\'', '\r', '\n', '\t'})
        table[c] = true;
    for (std::size_t c = 0; c < 0x20; ++c)
        table[c] = table[c] || IsDroppedControl(static_cast<unsigned char>(c));
    return table;
}();

// What a byte asks of a UTF-8 text on its way to the file.
constexpr unsigned char kToEscape = 1, kNonAscii = 2;
constexpr std::array<unsigned char, 256> kByteKind = [] {
    std::array<unsigned char, 256> table{};
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] =
            static_cast<unsigned char>((kEscaped[c] ? kToEscape : 0) | (c >= 0x80 ? kNonAscii : 0));
    return table;
}();

void AppendTwiceEscaped(std::string &out, std::string_view text, bool attribute) {
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!kEscaped[static_cast<unsigned char>(c)])
            continue;
        const char *with = nullptr;
        switch (c) {
        case '&':
            with = "&amp;amp;";
            break;
        case '<':
            with = "&amp;lt;";
            break;
        case '>':
            with = "&amp;gt;";
            break;
        case '"':
            with = "&amp;quot;";
            break;
        case '\'':
            with = "&amp;apos;";
            break;
        case '\r':
        case '\n':
        case '\t':
            if (attribute)
                with = c == '\r' ? "&#13;" : c == '\n' ? "&#10;" : "&#9;";
            else if (c == '\r')
                with = "\n";
            break;
        default:
            if (IsDroppedControl(static_cast<unsigned char>(c)))
                with = "";
            break;
        }
        if (!with)
            continue;
        out.append(text, from, i - from);
        out += with;
        from = i + 1;
        if (c == '\r' && !attribute && i + 1 < text.size() && text[i + 1] == '\n')
            ++from, ++i;
    }
    out.append(text, from, text.size() - from);
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The code point at a byte offset of valid UTF-8 (the start of a character).
unsigned CodePointAt(std::string_view utf8, std::size_t at) {
    const auto b = [&](std::size_t k) {
        return at + k < utf8.size() ? static_cast<unsigned char>(utf8[at + k]) : 0u;
    };
    const unsigned lead = b(0);
    if (lead < 0x80)
        return lead;
    if (lead < 0xE0)
        return ((lead & 0x1F) << 6) | (b(1) & 0x3F);
    if (lead < 0xF0)
        return ((lead & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    return ((lead & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
}

std::string UnwritableMessage(const std::string &encoding, const std::string &reference) {
    return "中間ファイルの文字コード(" + encoding + ")で書けない文字があります: " + reference;
}

// UTF-8 to the file's bytes; a character the code page lacks is refused as SaveToFile refuses it.
std::string FileBytes(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    try {
        return ToCp932(utf8);
    } catch (const Cp932Error &e) {
        throw Exception(UnwritableMessage(
            "Shift_JIS", "&#" + std::to_string(CodePointAt(utf8, e.position())) + ";"));
    }
}

bool IsCp932Name(const std::string &encoding) {
    std::string upper;
    for (char c : encoding)
        upper += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return upper == "SHIFT_JIS" || upper == "CP932";
}

} // namespace

void TXmlFragment::CheckOpenForNames() const {
    if (handedOver_)
        throw Exception("XML要素名は書き出しを始める前に登録してください。");
}

void TXmlFragment::HandOverBlocks(BlockTaker take) {
    take_ = std::move(take);
    blockSize_ = 128 << 10;
}

void TXmlFragment::HandOverRest() {
    if (!take_ || ops_.empty())
        return;
    handedOver_ = true;
    ops_ = take_(std::move(ops_));
    ops_.clear();
}

TXmlFragment::TagId TXmlFragment::Tag(std::string_view name) {
    for (std::size_t i = 0; i < tags_.size(); ++i)
        if (tags_[i].name == name)
            return static_cast<TagId>(i);
    CheckOpenForNames();
    if (tags_.size() > UINT16_MAX)
        throw Exception("XML要素名が多すぎます。");
    const std::string bytes = FileBytes(TXmlSaveDoc::Escape(name));
    tags_.push_back({std::string(name), "<" + bytes + ">", "</" + bytes + ">", {}, {}});
    return static_cast<TagId>(tags_.size() - 1);
}

void TXmlFragment::StartBlockIfFull() {
    if (ops_.size() < blockSize_)
        return;
    if (take_) {
        handedOver_ = true;
        ops_ = take_(std::move(ops_));
        ops_.clear();
    } else {
        full_.push_back(std::move(ops_));
        ops_ = std::string();
    }
    ops_.reserve(blockSize_ + (blockSize_ >> 4));
}

void TXmlFragment::Start(Op op, TagId tag) {
    if (tag >= tags_.size())
        throw Exception("XML要素名が登録されていません。");
    ops_ += static_cast<char>(op);
    ops_.append(reinterpret_cast<const char *>(&tag), sizeof tag);
}

// A length below 255 takes one byte; a longer one 255 and four more.
void TXmlFragment::EndText(std::size_t lengthAt) {
    const std::size_t length = ops_.size() - lengthAt - 1;
    if (length < 255) {
        ops_[lengthAt] = static_cast<char>(length);
        return;
    }
    const auto wide = static_cast<std::uint32_t>(length);
    ops_[lengthAt] = static_cast<char>(255);
    ops_.insert(lengthAt + 1, reinterpret_cast<const char *>(&wide), sizeof wide);
}

void TXmlFragment::AppendAttribute(std::string_view attrName, std::string_view attrValue) {
    const std::size_t lengthAt = ops_.size();
    ops_ += '\0';
    ops_ += ' ';
    ops_ += FileBytes(TXmlSaveDoc::Escape(attrName));
    ops_ += "=\"";
    AppendTwiceEscaped(ops_, FileBytes(attrValue), true);
    ops_ += '"';
    EndText(lengthAt);
}

void TXmlFragment::AppendTextCp932(std::string_view cp932) {
    // Most cells are empty or plain digits: their bytes go as they are.
    if (cp932.size() < 255 && std::none_of(cp932.begin(), cp932.end(), [](char c) {
            return kEscaped[static_cast<unsigned char>(c)];
        })) {
        ops_ += static_cast<char>(cp932.size());
        ops_ += cp932;
        return;
    }
    const std::size_t lengthAt = ops_.size();
    ops_ += '\0';
    AppendTwiceEscaped(ops_, cp932, false);
    EndText(lengthAt);
}

namespace {
// ASCII without a character the file escapes, short enough for a one-byte length.
bool IsPlain(std::string_view text) {
    unsigned char kinds = 0;
    for (const char c : text)
        kinds |= kByteKind[static_cast<unsigned char>(c)];
    return kinds == 0 && text.size() < 255;
}
} // namespace

void TXmlFragment::AppendText(Tags &tag, std::string_view utf8, std::span<const KnownText> known) {
    // Most cells are empty or plain digits: one pass finds that their bytes go as they are.
    unsigned char kinds = 0;
    for (const char c : utf8)
        kinds |= kByteKind[static_cast<unsigned char>(c)];
    if (kinds == 0 && utf8.size() < 255) {
        ops_ += static_cast<char>(utf8.size());
        ops_ += utf8;
        return;
    }
    if (!(kinds & kNonAscii)) {
        AppendTextCp932(utf8);
        return;
    }
    if (utf8 != tag.lastText) {
        const auto k = std::find_if(known.begin(), known.end(),
                                    [utf8](const KnownText &t) { return t.utf8 == utf8; });
        tag.lastBytes = k != known.end() ? k->cp932 : FileBytes(utf8);
        tag.lastText.assign(utf8);
    }
    AppendTextCp932(tag.lastBytes);
}

void TXmlFragment::Open(TagId tag, std::string_view attrName, std::string_view attrValue) {
    StartBlockIfFull();
    if (attrName.empty()) {
        Start(OpOpen, tag);
        return;
    }
    const std::size_t at = ops_.size();
    Start(OpOpenWith, tag);
    try {
        AppendAttribute(attrName, attrValue);
    } catch (...) {
        ops_.resize(at);
        throw;
    }
}

void TXmlFragment::Close(TagId tag) {
    StartBlockIfFull();
    Start(OpClose, tag);
}

void TXmlFragment::Text(TagId tag, std::string_view utf8) {
    StartBlockIfFull();
    if (IsAscii(utf8) || tag >= tags_.size()) {
        TextCp932(tag, utf8);
        return;
    }
    const std::size_t at = ops_.size();
    Start(OpText, tag);
    try {
        AppendText(tags_[tag], utf8);
    } catch (...) {
        ops_.resize(at);
        throw;
    }
}

void TXmlFragment::TextCp932(TagId tag, std::string_view cp932) {
    StartBlockIfFull();
    Start(OpText, tag);
    AppendTextCp932(cp932);
}

TXmlFragment::ShapeId TXmlFragment::Shape(std::string_view line, std::string_view attrName,
                                          const std::vector<std::string> &cells) {
    CheckOpenForNames();
    if (shapes_.size() > UINT16_MAX)
        throw Exception("XML要素名が多すぎます。");
    Shapes shape{Tag(line), std::string(attrName), {}, {}, {}, {}, {}};
    if (!attrName.empty()) {
        shape.attrStart.push_back(' ');
        shape.attrStart += FileBytes(TXmlSaveDoc::Escape(attrName));
        shape.attrStart += "=\"";
    }
    shape.cells.reserve(cells.size());
    for (const std::string &cell : cells)
        shape.cells.push_back(Tag(cell));
    const Tags &lineTag = tags_[shape.line];
    shape.lineStart = lineTag.open.substr(0, lineTag.open.size() - 1);
    shape.afterAttribute.push_back('>');
    if (!shape.cells.empty())
        shape.afterAttribute += tags_[shape.cells.front()].open;
    for (std::size_t c = 0; c < shape.cells.size(); ++c) {
        std::string joint = tags_[shape.cells[c]].close;
        joint.append(c + 1 < shape.cells.size() ? tags_[shape.cells[c + 1]].open : lineTag.close);
        shape.joints.push_back(std::move(joint));
    }
    if (shape.cells.empty())
        shape.afterAttribute += lineTag.close;
    shapes_.push_back(std::move(shape));
    return static_cast<ShapeId>(shapes_.size() - 1);
}

// An op, the shape id, the attribute (empty without a name), then each cell's text.
void TXmlFragment::Row(ShapeId id, std::string_view attrValue,
                       const std::vector<std::string> &cells, std::span<const KnownText> known) {
    if (id >= shapes_.size() || cells.size() != shapes_[id].cells.size())
        throw Exception("XML要素の並びが登録と合いません。");
    const Shapes &shape = shapes_[id];
    StartBlockIfFull();
    const std::size_t at = ops_.size();
    try {
        ops_ += static_cast<char>(OpRow);
        ops_.append(reinterpret_cast<const char *>(&id), sizeof id);
        // Plain cells (empty, digits) gather on the stack and reach ops_ in one piece; so does
        // a plain attribute value (the line number).
        char plain[4096];
        std::size_t used = 0;
        const std::size_t attrLength = shape.attrStart.size() + attrValue.size() + 1;
        if (shape.attrName.empty()) {
            plain[used++] = '\0';
        } else if (attrLength < 255 && IsPlain(attrValue)) {
            plain[used++] = static_cast<char>(attrLength);
            for (const std::string_view piece :
                 {std::string_view(shape.attrStart), attrValue, std::string_view("\"")}) {
                std::memcpy(plain + used, piece.data(), piece.size());
                used += piece.size();
            }
        } else {
            AppendAttribute(shape.attrName, attrValue);
        }
        for (std::size_t c = 0; c < cells.size(); ++c) {
            const std::string &text = cells[c];
            if (text.empty() && used < sizeof plain) {
                plain[used++] = '\0';
                continue;
            }
            if (used + 1 + text.size() <= sizeof plain && IsPlain(text)) {
                plain[used++] = static_cast<char>(text.size());
                std::memcpy(plain + used, text.data(), text.size());
                used += text.size();
                continue;
            }
            ops_.append(plain, used);
            used = 0;
            AppendText(tags_[shape.cells[c]], text, known);
        }
        ops_.append(plain, used);
    } catch (...) {
        // A refused row leaves nothing behind: the fragment stays writable.
        ops_.resize(at);
        throw;
    }
}

std::string_view TXmlFragment::ReadBytes(const char *&p) {
    std::uint32_t length = static_cast<unsigned char>(*p++);
    if (length == 255) {
        std::memcpy(&length, p, sizeof length);
        p += sizeof length;
    }
    const std::string_view bytes(p, length);
    p += length;
    return bytes;
}

TXmlByteBuffer::TXmlByteBuffer(std::function<void(std::string_view)> flush)
    : flush_(std::move(flush)), data_(std::make_unique_for_overwrite<char[]>(kSize)) {}

void TXmlByteBuffer::PutAfterFlush(std::string_view bytes) {
    Flush();
    if (bytes.size() > kSize) {
        flush_(bytes);
        return;
    }
    std::memcpy(data_.get(), bytes.data(), bytes.size());
    used_ = bytes.size();
}

void TXmlByteBuffer::Flush() {
    if (used_ > 0)
        flush_(std::string_view(data_.get(), used_));
    used_ = 0;
}

void TXmlFragment::Expand(const std::function<void(std::string_view)> &flush) const {
    TXmlByteBuffer out(flush);
    for (const std::string &block : full_)
        ExpandBlock(block, out);
    ExpandBlock(ops_, out);
    out.Flush();
}

void TXmlFragment::ExpandBlock(std::string_view ops, TXmlByteBuffer &out) const {
    const char *p = ops.data();
    const char *const end = p + ops.size();
    while (p < end) {
        const auto op = static_cast<Op>(*p);
        std::uint16_t id;
        std::memcpy(&id, p + 1, sizeof id);
        p += 1 + sizeof id;
        switch (op) {
        case OpOpen:
            out.Put(tags_[id].open);
            break;
        case OpOpenWith: {
            const Tags &tag = tags_[id];
            out.Put(std::string_view(tag.open).substr(0, tag.open.size() - 1));
            out.Put(ReadBytes(p));
            out.Put(">");
            break;
        }
        case OpClose:
            out.Put(tags_[id].close);
            break;
        case OpText: {
            const Tags &tag = tags_[id];
            out.Put(tag.open);
            out.Put(ReadBytes(p));
            out.Put(tag.close);
            break;
        }
        case OpRow: {
            const Shapes &shape = shapes_[id];
            out.Put(shape.lineStart);
            out.Put(ReadBytes(p));
            out.Put(shape.afterAttribute);
            for (const std::string &joint : shape.joints) {
                out.Put(ReadBytes(p));
                out.Put(joint);
            }
            break;
        }
        }
    }
}

std::string TXmlFragment::Bytes() const {
    std::string out;
    Write([&out](std::string_view bytes) { out += bytes; });
    return out;
}

TXmlSaveDoc::TXmlSaveDoc(const std::string &version, const std::string &encoding,
                         const std::string &standalone)
    : encoding_(encoding) {
    UseCp932ForShiftJis();
    doc_ = xmlNewDoc(X(version));
    if (!doc_)
        throw Exception("XML文書を作成できませんでした。");
    // Element names repeat for every row; a dictionary keeps one copy of each.
    doc_->dict = xmlDictCreate();
    if (!encoding.empty())
        doc_->encoding = xmlStrdup(X(encoding));
    if (!standalone.empty())
        doc_->standalone = (standalone == "yes" || standalone == "YES") ? 1 : 0;
    // Marks where a fragment goes; no text of a document can hold it by chance.
    std::random_device random;
    marker_ = "\x01vestra-fragment-" + std::to_string(random()) + std::to_string(random()) + "-";
}

TXmlSaveDoc::~TXmlSaveDoc() {
    file_.reset(); // its thread may still read the streamed fragments
    xmlFreeDoc(doc_);
}

void TXmlSaveDoc::CheckOpenForNodes(const std::string &name) const {
    if (streaming_)
        throw Exception("XML文書は書き出し中のため要素を追加できません: " + name);
}

std::string TXmlSaveDoc::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

TXmlNode TXmlSaveDoc::Root() const {
    return xmlDocGetRootElement(doc_);
}

TXmlNode TXmlSaveDoc::CreateRoot(const std::string &name, const std::string &namespaceUri) {
    CheckOpenForNodes(name);
    xmlNodePtr root = xmlNewDocNode(doc_, nullptr, X(Escape(name)), nullptr);
    if (!root)
        throw Exception("XML要素を作成できませんでした: " + name);
    if (!namespaceUri.empty()) {
        xmlNsPtr ns = xmlNewNs(root, X(Escape(namespaceUri)), nullptr);
        xmlSetNs(root, ns);
    }
    if (xmlNodePtr old = xmlDocSetRootElement(doc_, root))
        xmlFreeNode(old);
    return root;
}

TXmlNode TXmlSaveDoc::AddNode(TXmlNode parent, const std::string &name, const std::string &attrName,
                              const std::string &attrValue) {
    CheckOpenForNodes(name);
    if (!parent)
        parent = Root();
    if (!parent)
        throw Exception("XML文書にルート要素がありません: " + name);
    // A null content: xmlNewChild would parse a text as markup.
    xmlNodePtr node = xmlNewChild(parent, nullptr, X(Escape(name)), nullptr);
    if (!node)
        throw Exception("XML要素を作成できませんでした: " + name);
    if (!attrName.empty() &&
        !xmlNewProp(node, X(Escape(attrName)), X(Escape(WithoutControlCharacters(attrValue)))))
        throw Exception("XML属性を作成できませんでした: " + attrName);
    return node;
}

void TXmlSaveDoc::AddTextNode(TXmlNode parent, const std::string &name, const std::string &text,
                              const std::string &attrName, const std::string &attrValue) {
    CheckOpenForNodes(name);
    if (!parent)
        throw Exception("XML要素の親がありません: " + name);
    // xmlNewTextChild stores the text as character data; the serializer escapes it again.
    // An empty text gets no text node at all: most schedule columns are empty, and with
    // XML_SAVE_NO_EMPTY the element is written as <X></X> either way.
    const std::string content = Escape(NormalizeLineEnds(WithoutControlCharacters(text)));
    xmlNodePtr node =
        xmlNewTextChild(parent, nullptr, X(Escape(name)), content.empty() ? nullptr : X(content));
    if (!node)
        throw Exception("XML要素を作成できませんでした: " + name);
    if (!attrName.empty() &&
        !xmlNewProp(node, X(Escape(attrName)), X(Escape(WithoutControlCharacters(attrValue)))))
        throw Exception("XML属性を作成できませんでした: " + attrName);
}

void TXmlSaveDoc::Serialize(void *context, int (*write)(void *, const char *, int)) const {
    xmlSaveCtxtPtr ctxt =
        xmlSaveToIO(write, nullptr, context, encoding_.empty() ? nullptr : encoding_.c_str(),
                    XML_SAVE_NO_EMPTY);
    if (!ctxt)
        throw Exception("XML文書の文字コードを扱えません: " + encoding_);
    const long dumped = xmlSaveDoc(ctxt, doc_);
    const int closed = xmlSaveClose(ctxt);
    auto *sink = static_cast<Sink *>(context);
    if (sink->error)
        std::rethrow_exception(sink->error);
    if (dumped < 0 || closed < 0)
        throw Exception("XML文書を書き出せませんでした。");
    if (const std::string unwritable = sink->Unwritable(); !unwritable.empty())
        throw Exception("中間ファイルの文字コード(" + encoding_ +
                        ")で書けない文字があります: " + unwritable);
}

TXmlNode TXmlSaveDoc::AddFragmentNode(TXmlNode parent, const std::string &name,
                                      TXmlFragment fragment) {
    CheckOpenForNodes(name);
    if (!IsCp932Name(encoding_))
        throw Exception("XML文書の文字コードでは要素をまとめて書けません: " + encoding_);
    const TXmlNode node = AddNode(parent, name);
    if (fragment.Empty())
        return node;
    const std::string marker = marker_ + std::to_string(fragments_.size()) + "\x01";
    xmlNodePtr text = xmlNewText(X(marker));
    if (!text || !xmlAddChild(node, text)) {
        xmlFreeNode(text);
        throw Exception("XML要素を作成できませんでした: " + name);
    }
    fragments_.push_back(std::move(fragment));
    return node;
}

void TXmlSaveDoc::Emit(void *context, void (*put)(void *, std::string_view)) const {
    if (streaming_) {
        if (file_)
            throw Exception("XML文書はファイルへ書き出し中です。");
        put(context, head_);
        put(context, tail_);
        return;
    }
    if (fragments_.empty()) {
        Sink sink([&](std::string_view bytes) { put(context, bytes); });
        Serialize(&sink, &Sink::Write);
        return;
    }
    // The envelope is small once the rows are fragments: it is serialized whole, then written
    // piece by piece with every fragment in place of its marker.
    std::string envelope;
    Sink sink([&envelope](std::string_view bytes) { envelope.append(bytes); });
    Serialize(&sink, &Sink::Write);
    std::size_t from = 0;
    for (std::size_t i = 0; i < fragments_.size(); ++i) {
        const std::string marker = marker_ + std::to_string(i) + "\x01";
        const std::size_t at = envelope.find(marker, from);
        if (at == std::string::npos)
            throw Exception("XML文書を書き出せませんでした。");
        put(context, std::string_view(envelope).substr(from, at - from));
        fragments_[i].Write([&](std::string_view bytes) { put(context, bytes); });
        from = at + marker.size();
    }
    put(context, std::string_view(envelope).substr(from));
}

std::string TXmlSaveDoc::SaveToBytes() const {
    std::string out;
    Emit(&out, [](void *context, std::string_view bytes) {
        static_cast<std::string *>(context)->append(bytes);
    });
    return out;
}

void TXmlSaveDoc::OpenFile(const std::string &path) {
    if (file_ || streaming_)
        throw Exception("XML文書はすでに書き出しを始めています: " + path);
    file_ = std::make_unique<TXmlFileStream>(path);
}

void TXmlSaveDoc::BeginStreamedNode(TXmlNode parent, const std::string &name) {
    const TXmlNode node = AddNode(parent, name);
    const std::string marker = marker_ + "streamed\x01";
    xmlNodePtr text = xmlNewText(X(marker));
    if (!text || !xmlAddChild(node, text)) {
        xmlFreeNode(text);
        throw Exception("XML要素を作成できませんでした: " + name);
    }
    std::string bytes;
    Emit(&bytes, [](void *context, std::string_view piece) {
        static_cast<std::string *>(context)->append(piece);
    });
    const std::size_t at = bytes.find(marker);
    if (at == std::string::npos)
        throw Exception("XML文書を書き出せませんでした。");
    head_ = bytes.substr(0, at);
    tail_ = bytes.substr(at + marker.size());
    streaming_ = true;
    if (file_) {
        file_->Put(head_);
        head_.clear();
    }
}

TXmlFragment &TXmlSaveDoc::StreamedFragment() {
    if (!streaming_)
        throw Exception("XML文書に書き出し中の要素がありません。");
    TXmlFragment &fragment = streamed_.emplace_back();
    if (file_) {
        fragment.HandOverBlocks([this, &fragment](std::string &&ops) {
            return file_->PutBlock(fragment, std::move(ops));
        });
    } else {
        fragment.HandOverBlocks([this, &fragment](std::string &&ops) {
            TXmlByteBuffer out([this](std::string_view bytes) { head_.append(bytes); });
            fragment.ExpandBlock(ops, out);
            out.Flush();
            return std::move(ops);
        });
    }
    return fragment;
}

void TXmlSaveDoc::EndStreamedFragment(TXmlFragment &fragment) {
    fragment.HandOverRest();
}

void TXmlSaveDoc::SaveToFile(const std::string &path) {
    try {
        if (file_) {
            if (path != file_->Path())
                throw Exception("XML文書は別のファイルへ書き出し中です: " + file_->Path());
        } else {
            file_ = std::make_unique<TXmlFileStream>(path);
        }
        if (streaming_) {
            file_->Put(head_); // empty when the file was open before the content
            file_->Put(tail_);
        } else {
            Emit(file_.get(), [](void *context, std::string_view bytes) {
                static_cast<TXmlFileStream *>(context)->Put(bytes);
            });
        }
        file_->Commit();
        file_.reset();
    } catch (const Exception &e) {
        file_.reset();
        const std::string what = e.what();
        if (what.find(path) != std::string::npos)
            throw;
        throw Exception(what + " (" + path + ")");
    }
}

} // namespace vestra
