#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace vestra {

// A node of the document, owned by the document; valid while the document lives.
using TXmlNode = _xmlNode *;

class TXmlFileStream;

// Bytes gathered in a megabyte and handed on whenever it is full; a piece larger than the
// buffer goes on directly.
class TXmlByteBuffer {
public:
    explicit TXmlByteBuffer(std::function<void(std::string_view)> flush);
    void Put(std::string_view bytes) {
        if (bytes.size() > kSize - used_) [[unlikely]] {
            PutAfterFlush(bytes);
            return;
        }
        std::memcpy(data_.get() + used_, bytes.data(), bytes.size());
        used_ += bytes.size();
    }
    void Flush();

private:
    void PutAfterFlush(std::string_view bytes);
    static constexpr std::size_t kSize = 1 << 20;
    std::function<void(std::string_view)> flush_;
    std::unique_ptr<char[]> data_;
    std::size_t used_ = 0;
};

// Elements kept as finished file bytes (code page 932) instead of DOM nodes: the rows of a large
// schedule cost a compact list of their texts rather than millions of nodes, and their tags are
// written only when the file is. The bytes are exactly those the document writes for the same
// elements made with AddNode and AddTextNode (the text escaped by Escape and once more by the
// serializer, an empty text as a start and an end tag).
class TXmlFragment {
public:
    using TagId = std::uint16_t;

    // The id of an element name, registered once per fragment.
    TagId Tag(std::string_view name);
    // <NAME attrName="attrValue">; no attribute when attrName is empty.
    void Open(TagId tag, std::string_view attrName = {}, std::string_view attrValue = {});
    void Close(TagId tag);
    // <NAME>text</NAME> with a UTF-8 text. A character code page 932 lacks raises
    // vestra::Exception, as SaveToFile would.
    void Text(TagId tag, std::string_view utf8);
    // The same with text already in code page 932 (the caller has checked the bytes).
    void TextCp932(TagId tag, std::string_view cp932);

    // A row of a fixed shape, the form of every schedule line: the same bytes as Open(line,
    // attrName, value), Text for each cell, Close(line), kept in a fraction of the space.
    using ShapeId = std::uint16_t;
    ShapeId Shape(std::string_view line, std::string_view attrName,
                  const std::vector<std::string> &cells);
    // A text whose code page 932 bytes the caller already holds (checked bytes, e.g. cut from a
    // database's): a cell with that text takes them instead of being converted.
    struct KnownText {
        std::string utf8, cp932;
    };
    // cells are UTF-8, one per cell of the shape (else vestra::Exception).
    void Row(ShapeId shape, std::string_view attrValue, const std::vector<std::string> &cells,
             std::span<const KnownText> known = {});

    // From now on every full block of elements goes to take, which returns the buffer to fill
    // next, instead of staying here; blocks are smaller, so that they flow. The names and shapes
    // are fixed from the first block handed over (new ones are refused): the blocks are
    // expanded elsewhere, maybe on another thread, reading them.
    using BlockTaker = std::function<std::string(std::string &&ops)>;
    void HandOverBlocks(BlockTaker take);
    // Hands over the block being filled, however small.
    void HandOverRest();
    // The file's bytes of a block handed over.
    void ExpandBlock(std::string_view ops, TXmlByteBuffer &out) const;

    bool Empty() const noexcept { return full_.empty() && ops_.empty(); }
    // Hands the file's bytes to put in pieces.
    template <typename Put> void Write(Put &&put) const {
        Expand([&put](std::string_view bytes) { put(bytes); });
    }
    std::string Bytes() const;

private:
    enum Op : char { OpOpen, OpOpenWith, OpClose, OpText, OpRow };
    // Moves a full block to full_ before the next element: the ops grow block by block instead
    // of being copied whole each time a single buffer would grow.
    void StartBlockIfFull();
    void Start(Op op, TagId tag);
    // Refuses a new name or shape once blocks have been handed over.
    void CheckOpenForNames() const;
    // Appends the texts's bytes escaped, then their length before them.
    void EndText(std::size_t lengthAt);
    // ' name="value"' with its length before it.
    void AppendAttribute(std::string_view attrName, std::string_view attrValue);
    // A UTF-8 text's bytes escaped with their length before them.
    struct Tags;
    void AppendText(Tags &tag, std::string_view utf8, std::span<const KnownText> known = {});
    void AppendTextCp932(std::string_view cp932);
    // Reads a length-prefixed run of bytes at p and moves p past it.
    static std::string_view ReadBytes(const char *&p);
    void Expand(const std::function<void(std::string_view)> &flush) const;

    struct Tags {
        std::string name, open, close;
        // The last text converted for the element: columns often repeat the previous row's.
        std::string lastText, lastBytes;
    };
    std::vector<Tags> tags_;
    struct Shapes {
        TagId line;
        std::string attrName;
        std::string attrStart; // ' NAME="' in the file's bytes
        std::vector<TagId> cells;
        // The bytes around the texts: "<LINE" before the attribute, ">" and the first cell's
        // start tag after it, and after each text its end tag with the next start tag (the last
        // with the line's end tag).
        std::string lineStart, afterAttribute;
        std::vector<std::string> joints;
    };
    std::vector<Shapes> shapes_;
    // Per element: the op, the tag id, and for texts and attributes a length and the bytes;
    // in blocks of about a megabyte, ops_ the one being filled.
    std::vector<std::string> full_;
    std::string ops_;
    BlockTaker take_;
    bool handedOver_ = false;
    std::size_t blockSize_ = 1 << 20;
};

// The writer of the intermediate file: a DOM document built in memory and written once.
// Every name and text passes through Escape before it reaches the DOM, and the serializer
// escapes text once more, so "A&B" is written as "A&amp;amp;B" (the form the target reads).
// With the encoding "Shift_JIS" the bytes are Windows code page 932 (㈱ is 87 8A); a character
// outside it makes SaveToFile fail rather than be written as a character reference.
// Texts are UTF-8.
class TXmlSaveDoc {
public:
    // An empty standalone leaves the declaration without one.
    explicit TXmlSaveDoc(const std::string &version = "1.0",
                         const std::string &encoding = "Shift_JIS",
                         const std::string &standalone = "");
    ~TXmlSaveDoc();
    TXmlSaveDoc(const TXmlSaveDoc &) = delete;
    TXmlSaveDoc &operator=(const TXmlSaveDoc &) = delete;

    // Makes libxml2 in this process read and write "Shift_JIS" as code page 932. Every document
    // does this itself; a program that only reads intermediate files calls it first.
    static void UseCp932ForShiftJis();

    // "&" → "&amp;", "<" → "&lt;", ">" → "&gt;", '"' → "&quot;", "'" → "&apos;".
    static std::string Escape(std::string_view text);

    // Creates the document element (an empty namespace URI gives none).
    TXmlNode CreateRoot(const std::string &name, const std::string &namespaceUri = "");
    // Appends an element to parent, or to the document element when parent is null; sets the
    // attribute when attrName is non-empty. Throws vestra::Exception without a document element.
    TXmlNode AddNode(TXmlNode parent, const std::string &name, const std::string &attrName = "",
                     const std::string &attrValue = "");
    // Appends an element with text content (an empty text gives an empty element) to parent,
    // which is required.
    void AddTextNode(TXmlNode parent, const std::string &name, const std::string &text,
                     const std::string &attrName = "", const std::string &attrValue = "");

    // Appends an element to parent (as AddNode) whose content begins with the fragment's
    // elements; nodes added to it later follow them. Fragments are code page 932 bytes, so the
    // document's encoding must be Shift_JIS or CP932 (else vestra::Exception).
    TXmlNode AddFragmentNode(TXmlNode parent, const std::string &name, TXmlFragment fragment);

    // Opens the file the document goes to before anything is written: its temporary file
    // beside path, written on a thread of its own (TXmlFileStream). SaveToFile(path) finishes
    // it; without that, the temporary file is removed with the document.
    void OpenFile(const std::string &path);
    // Appends an element (as AddNode) whose content is streamed, and writes everything of the
    // document before that content to the opened file (or keeps it in memory without one).
    // The document takes no new nodes afterwards; the element's content is made of the
    // fragments of StreamedFragment, one after another, and its end tag and the rest of the
    // document follow them when the document is saved.
    void BeginStreamedNode(TXmlNode parent, const std::string &name);
    // A new fragment, kept by the document, whose elements follow the streamed content so far;
    // its full blocks go to the file as they fill. End it before asking for the next one.
    TXmlFragment &StreamedFragment();
    void EndStreamedFragment(TXmlFragment &fragment);

    // The file's bytes: declaration, then the document element, no indentation. Not for a
    // document opened to a file.
    std::string SaveToBytes() const;
    // Writes the file atomically (see platform::TAtomicFile): a failed save leaves an existing
    // file byte-identical and no partial file. Throws vestra::Exception naming the path. For a
    // document opened with OpenFile, path must be the one opened.
    void SaveToFile(const std::string &path);

    TXmlNode Root() const;

private:
    // Streams the serialized bytes to write(context, bytes, length), which returns -1 on error.
    void Serialize(void *context, int (*write)(void *, const char *, int)) const;

    // Serializes the document, every fragment in its place, to put.
    void Emit(void *sink, void (*put)(void *, std::string_view)) const;
    void CheckOpenForNodes(const std::string &name) const;

    _xmlDoc *doc_ = nullptr;
    std::string encoding_;
    // The fragments in the order of their markers, text nodes holding "\x01" marker_ + index.
    std::vector<TXmlFragment> fragments_;
    std::string marker_;
    // The file opened before the content, and the streamed node's content: the document's bytes
    // before it (in head_ when no file is open), the fragments that follow, the bytes after it.
    std::unique_ptr<TXmlFileStream> file_;
    bool streaming_ = false;
    std::string head_, tail_;
    std::deque<TXmlFragment> streamed_;
};

} // namespace vestra
