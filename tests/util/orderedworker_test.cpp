#include "util/OrderedWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace vestra {
namespace {

// Items are handled in the order pushed, handled items come back for reuse with their buffers,
// and the end runs after the last item.
TEST(OrderedWorker, HandlesInOrderAndEndsLast) {
    std::vector<int> seen;
    bool ended = false;
    std::size_t reused = 0;
    TOrderedWorker<std::vector<int>> worker(
        [&](std::vector<int> &item) {
            EXPECT_FALSE(ended);
            seen.insert(seen.end(), item.begin(), item.end());
            item.clear();
        },
        2, [&] { ended = true; });
    for (int i = 0; i < 1000; ++i) {
        std::vector<int> item = worker.Spare();
        reused += item.capacity() > 0 ? 1 : 0;
        item.assign({2 * i, 2 * i + 1});
        worker.Push(std::move(item));
    }
    worker.Finish();
    ASSERT_EQ(seen.size(), 2000u);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(seen[static_cast<std::size_t>(i)], i);
    EXPECT_TRUE(ended);
    EXPECT_GT(reused, 0u);
}

// The handler's first exception reaches the producer, at its next push or at the finish, with
// its type; what waited is dropped and the end does not run.
TEST(OrderedWorker, FailureReachesTheProducer) {
    std::atomic<int> handled = 0;
    bool ended = false;
    TOrderedWorker<int> worker(
        [&](int &item) {
            ++handled;
            if (item == 3)
                throw std::invalid_argument("item 3");
        },
        1, [&] { ended = true; });
    bool thrown = false;
    try {
        for (int i = 0; i < 100; ++i)
            worker.Push(int(i));
        worker.Finish();
    } catch (const std::invalid_argument &e) {
        thrown = true;
        EXPECT_EQ(std::string(e.what()), "item 3");
    }
    EXPECT_TRUE(thrown);
    EXPECT_THROW(worker.Finish(), std::invalid_argument);
    EXPECT_EQ(handled, 4);
    EXPECT_FALSE(ended);
}

// Abandoned without a finish, the worker drops what waits and its end does not run.
TEST(OrderedWorker, AbandonedDropsWhatWaits) {
    std::atomic<int> handled = 0;
    bool ended = false;
    {
        TOrderedWorker<int> worker([&](int &) { ++handled; }, 1000, [&] { ended = true; });
        for (int i = 0; i < 1000; ++i)
            worker.Push(int(i));
    }
    EXPECT_LE(handled, 1000);
    EXPECT_FALSE(ended);
}

} // namespace
} // namespace vestra
