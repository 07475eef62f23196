#pragma once
#include <string>
#include <string_view>

struct _xmlDoc;
struct _xmlNode;

namespace vestra {

// A node of the document, owned by the document; valid while the document lives.
using TXmlNode = _xmlNode *;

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

    // The file's bytes: declaration, then the document element, no indentation.
    std::string SaveToBytes() const;
    // Writes the file atomically (see platform::TAtomicFile): a failed save leaves an existing
    // file byte-identical and no partial file. Throws vestra::Exception naming the path.
    void SaveToFile(const std::string &path) const;

    TXmlNode Root() const;

private:
    // Streams the serialized bytes to write(context, bytes, length), which returns -1 on error.
    void Serialize(void *context, int (*write)(void *, const char *, int)) const;

    _xmlDoc *doc_ = nullptr;
    std::string encoding_;
};

} // namespace vestra
