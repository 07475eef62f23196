#pragma once
#include "platform/AtomicFile.h"
#include "util/Exception.h"

#include "XMLSaveDoc/XmlSaveDoc.h"
#include "util/OrderedWorker.h"

#include <string>
#include <string_view>

namespace vestra {

// A failure of writing a streamed file (a full disk, a write error), as against one of the
// content being made.
class EXmlFileError : public Exception {
public:
    using Exception::Exception;
};

// A file written on a thread of its own while its content is still being made. The caller hands
// over, in file order, finished bytes and blocks of a fragment's elements; the thread expands the
// blocks into their bytes and writes them. At most a few blocks wait between the two, so memory
// stays the same whatever the size of the file, and a caller faster than the disk waits.
// The file is a platform::TAtomicFile: it appears at its path only with Commit; destroyed before,
// its temporary file is removed and an existing file at the path is left as it was.
class TXmlFileStream {
public:
    // Opens the temporary file beside path (errors as TAtomicFile's) and starts the thread.
    explicit TXmlFileStream(const std::string &path);
    ~TXmlFileStream();
    TXmlFileStream(const TXmlFileStream &) = delete;
    TXmlFileStream &operator=(const TXmlFileStream &) = delete;

    const std::string &Path() const { return file_.Path(); }

    // Bytes that follow whatever was handed over before.
    void Put(std::string_view bytes);
    // A block of fragment's elements (TXmlFragment::HandOver), expanded on the thread: fragment
    // must stay unchanged in its names and shapes until Commit or destruction. Returns an empty
    // buffer for the next block. A failure of the thread so far is thrown here as EXmlFileError,
    // so that a full disk stops the caller early.
    std::string PutBlock(const TXmlFragment &fragment, std::string &&ops);
    // Waits for the thread, then flushes the file and renames it over the path. Throws the
    // thread's error, if any, and then the file stays away.
    void Commit();

private:
    struct Item {
        const TXmlFragment *fragment = nullptr; // null: bytes to write as they are
        std::string bytes;
    };
    void FlushPending();
    void Write(Item &item);

    platform::TAtomicFile file_;
    std::string pending_; // small pieces gathered before they are queued
    TXmlByteBuffer out_;  // the thread's
    TOrderedWorker<Item> worker_;
};

} // namespace vestra
