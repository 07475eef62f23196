#include "XMLSaveDoc/XmlFileStream.h"

namespace vestra {

namespace {
// Enough waiting blocks to ride over a slow write, few enough to keep memory flat.
constexpr std::size_t kQueueLimit = 32;
// Finished bytes are queued in pieces of about this size.
constexpr std::size_t kPendingLimit = 64 << 10;
} // namespace

TXmlFileStream::TXmlFileStream(const std::string &path)
    : file_(path), out_([this](std::string_view bytes) { file_.Write(bytes); }),
      worker_([this](Item &item) { Write(item); }, kQueueLimit, [this] { out_.Flush(); }) {}

TXmlFileStream::~TXmlFileStream() = default;

void TXmlFileStream::Write(Item &item) {
    try {
        if (item.fragment)
            item.fragment->ExpandBlock(item.bytes, out_);
        else
            out_.Put(item.bytes);
    } catch (const EXmlFileError &) {
        throw;
    } catch (const std::exception &e) {
        throw EXmlFileError(e.what());
    }
    item.bytes.clear();
}

void TXmlFileStream::FlushPending() {
    if (pending_.empty())
        return;
    worker_.Push({nullptr, std::move(pending_)});
    pending_ = std::string();
}

void TXmlFileStream::Put(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= kPendingLimit)
        FlushPending();
}

std::string TXmlFileStream::PutBlock(const TXmlFragment &fragment, std::string &&ops) {
    FlushPending();
    if (!ops.empty())
        worker_.Push({&fragment, std::move(ops)});
    return worker_.Spare().bytes;
}

void TXmlFileStream::Commit() {
    FlushPending();
    try {
        worker_.Finish();
    } catch (const EXmlFileError &) {
        throw;
    } catch (const std::exception &e) {
        throw EXmlFileError(e.what());
    }
    file_.Commit();
}

} // namespace vestra
