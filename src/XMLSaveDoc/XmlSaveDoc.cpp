#include "XMLSaveDoc/XmlSaveDoc.h"

#include "platform/AtomicFile.h"
#include "util/Exception.h"

#include <exception>
#include <functional>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <mutex>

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
// neither "&" nor "#" is ever a CP932 trail byte, so "&#" can only be a character reference: a
// character the encoding lacks, which must not reach the file.
struct Sink {
    explicit Sink(std::function<void(std::string_view)> p) : put(std::move(p)) {}

    std::function<void(std::string_view)> put;
    std::exception_ptr error;
    char last = '\0';
    std::string reference; // the first character reference seen, possibly cut at a chunk end

    void Scan(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size() && reference.empty(); ++i) {
            const char prev = i == 0 ? last : bytes[i - 1];
            if (prev == '&' && bytes[i] == '#') {
                const auto end = bytes.find(';', i);
                reference = "&" + std::string(bytes.substr(i, end == std::string_view::npos
                                                                  ? std::string_view::npos
                                                                  : end - i + 1));
            }
        }
        if (!bytes.empty())
            last = bytes.back();
    }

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

} // namespace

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
}

TXmlSaveDoc::~TXmlSaveDoc() {
    xmlFreeDoc(doc_);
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
    if (!parent)
        parent = Root();
    if (!parent)
        throw Exception("XML文書にルート要素がありません: " + name);
    // A null content: xmlNewChild would parse a text as markup.
    xmlNodePtr node = xmlNewChild(parent, nullptr, X(Escape(name)), nullptr);
    if (!node)
        throw Exception("XML要素を作成できませんでした: " + name);
    if (!attrName.empty() && !xmlNewProp(node, X(Escape(attrName)), X(Escape(attrValue))))
        throw Exception("XML属性を作成できませんでした: " + attrName);
    return node;
}

void TXmlSaveDoc::AddTextNode(TXmlNode parent, const std::string &name, const std::string &text,
                              const std::string &attrName, const std::string &attrValue) {
    if (!parent)
        throw Exception("XML要素の親がありません: " + name);
    // xmlNewTextChild stores the text as character data; the serializer escapes it again.
    // An empty text gets no text node at all: most schedule columns are empty, and with
    // XML_SAVE_NO_EMPTY the element is written as <X></X> either way.
    const std::string content = Escape(NormalizeLineEnds(text));
    xmlNodePtr node = xmlNewTextChild(parent, nullptr, X(Escape(name)),
                                      content.empty() ? nullptr : X(content));
    if (!node)
        throw Exception("XML要素を作成できませんでした: " + name);
    if (!attrName.empty() && !xmlNewProp(node, X(Escape(attrName)), X(Escape(attrValue))))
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
    if (!sink->reference.empty())
        throw Exception("中間ファイルの文字コード(" + encoding_ +
                        ")で書けない文字があります: " + sink->reference);
}

std::string TXmlSaveDoc::SaveToBytes() const {
    std::string out;
    Sink sink([&out](std::string_view bytes) { out.append(bytes); });
    Serialize(&sink, &Sink::Write);
    return out;
}

void TXmlSaveDoc::SaveToFile(const std::string &path) const {
    platform::TAtomicFile file(path);
    Sink sink([&file](std::string_view bytes) { file.Write(bytes); });
    try {
        Serialize(&sink, &Sink::Write);
    } catch (const Exception &e) {
        const std::string what = e.what();
        if (what.find(path) != std::string::npos)
            throw;
        throw Exception(what + " (" + path + ")");
    }
    file.Commit();
}

} // namespace vestra
