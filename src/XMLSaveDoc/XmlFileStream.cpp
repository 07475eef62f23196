#include "XMLSaveDoc/XmlFileStream.h"

#include "XMLSaveDoc/XmlSaveDoc.h"

namespace vestra {

namespace {
// Enough waiting blocks to ride over a slow write, few enough to keep memory flat.
constexpr std::size_t kQueueLimit = 8;
// Finished bytes are queued in pieces of about this size.
constexpr std::size_t kPendingLimit = 64 << 10;
} // namespace

TXmlFileStream::TXmlFileStream(const std::string &path) : file_(path) {
    thread_ = std::thread([this] { Run(); });
}

TXmlFileStream::~TXmlFileStream() {
    Stop(false);
}

void TXmlFileStream::Stop(bool drain) noexcept {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        if (!drain)
            queue_.clear(); // the file is abandoned: what waits need not be written
    }
    changed_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TXmlFileStream::ThrowIfFailed() {
    std::lock_guard lock(mutex_);
    if (error_)
        std::rethrow_exception(error_);
}

void TXmlFileStream::Push(Item item) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return queue_.size() < kQueueLimit || error_; });
    if (error_)
        std::rethrow_exception(error_);
    queue_.push_back(std::move(item));
    lock.unlock();
    changed_.notify_all();
}

void TXmlFileStream::FlushPending() {
    if (pending_.empty())
        return;
    Push({nullptr, std::move(pending_)});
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
        Push({&fragment, std::move(ops)});
    std::lock_guard lock(mutex_);
    if (spare_.empty())
        return std::string();
    std::string buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

void TXmlFileStream::Commit() {
    FlushPending();
    Stop(true);
    ThrowIfFailed();
    file_.Commit();
}

void TXmlFileStream::Run() {
    TXmlByteBuffer out([this](std::string_view bytes) { file_.Write(bytes); });
    for (;;) {
        Item item;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
            if (queue_.empty())
                break; // closing, everything written
            item = std::move(queue_.front());
            queue_.pop_front();
        }
        changed_.notify_all();
        try {
            if (item.fragment)
                item.fragment->ExpandBlock(item.bytes, out);
            else
                out.Put(item.bytes);
        } catch (const std::exception &e) {
            Fail(e.what());
            return;
        }
        if (item.fragment) {
            item.bytes.clear();
            std::lock_guard lock(mutex_);
            if (spare_.size() < kQueueLimit)
                spare_.push_back(std::move(item.bytes));
        }
    }
    try {
        out.Flush();
    } catch (const std::exception &e) {
        Fail(e.what());
    }
}

void TXmlFileStream::Fail(const std::string &message) {
    std::lock_guard lock(mutex_);
    error_ = std::make_exception_ptr(EXmlFileError(message));
    queue_.clear();
    changed_.notify_all();
}

} // namespace vestra
