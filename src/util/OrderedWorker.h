#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vestra {

// Items handled one after another on a thread of its own, in the order they were pushed. At most
// `limit` items wait, so a producer faster than the handler waits and memory stays flat. Handled
// items come back through Spare with their buffers, for the producer to fill again.
// The handler's first exception ends the thread: what waits is dropped and the exception is
// thrown to the producer at its next Push or at Finish. Destroyed before Finish, the worker drops
// what waits and joins.
template <class Item> class TOrderedWorker {
public:
    using Handler = std::function<void(Item &)>;

    // atEnd runs on the thread after the last item once Finish was called (not when abandoned).
    TOrderedWorker(Handler handle, std::size_t limit, std::function<void()> atEnd = {})
        : handle_(std::move(handle)), atEnd_(std::move(atEnd)), limit_(limit),
          thread_([this] { Run(); }) {}
    ~TOrderedWorker() { Stop(false); }
    TOrderedWorker(const TOrderedWorker &) = delete;
    TOrderedWorker &operator=(const TOrderedWorker &) = delete;

    void Push(Item &&item) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return queue_.size() < limit_ || error_; });
        if (error_)
            std::rethrow_exception(error_);
        queue_.push_back(std::move(item));
        lock.unlock();
        changed_.notify_all();
    }

    // A handled item to fill again, or a new one.
    Item Spare() {
        std::lock_guard lock(mutex_);
        if (spare_.empty())
            return Item();
        Item item = std::move(spare_.back());
        spare_.pop_back();
        return item;
    }

    // Waits until everything pushed is handled, then throws the handler's exception, if any.
    void Finish() {
        Stop(true);
        std::lock_guard lock(mutex_);
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    void Stop(bool drain) noexcept {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
            draining_ = drain;
            if (!drain)
                queue_.clear();
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }

    void Run() {
        for (;;) {
            Item item;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
                if (queue_.empty())
                    break;
                item = std::move(queue_.front());
                queue_.pop_front();
            }
            changed_.notify_all();
            if (!Handle([&] { handle_(item); }))
                return;
            std::lock_guard lock(mutex_);
            if (spare_.size() < limit_)
                spare_.push_back(std::move(item));
        }
        bool drained = false;
        {
            std::lock_guard lock(mutex_);
            drained = draining_;
        }
        if (drained && atEnd_)
            Handle(atEnd_);
    }

    template <class F> bool Handle(F &&f) noexcept {
        try {
            f();
            return true;
        } catch (...) {
            std::lock_guard lock(mutex_);
            error_ = std::current_exception();
            queue_.clear();
            changed_.notify_all();
            return false;
        }
    }

    Handler handle_;
    std::function<void()> atEnd_;
    std::size_t limit_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Item> queue_;
    std::vector<Item> spare_;
    bool closing_ = false, draining_ = false;
    std::exception_ptr error_;
    std::thread thread_; // last: starts once everything above is ready
};

} // namespace vestra
