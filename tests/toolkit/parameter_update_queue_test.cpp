// The hand-over of parameter values from other threads to the editor's.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "toolkit/parameterupdatequeue.h"

using VSTGUI::ParameterUpdateQueue;

namespace {

// The last value drained for each slot; with no posts during the drain
// each slot comes at most once.
std::map<size_t, double> drainAll(ParameterUpdateQueue& q, bool quiet = true)
{
    std::map<size_t, double> seen;
    q.drain([&](size_t slot, double value) {
        if (quiet) {
            EXPECT_EQ(seen.count(slot), 0u) << "slot " << slot << " drained twice";
        }
        seen[slot] = value;
    });
    return seen;
}

} // namespace

TEST(ParameterUpdateQueue, KeepsTheLatestValueOfEachSlotOnceAndIgnoresUnknownSlots)
{
    ParameterUpdateQueue q(4);
    q.post(2, 0.1);
    q.post(0, 0.5);
    q.post(2, 0.3);
    q.post(4, 0.9);
    EXPECT_EQ(drainAll(q), (std::map<size_t, double>{{0, 0.5}, {2, 0.3}}));
    EXPECT_TRUE(drainAll(q).empty());
    q.post(2, 0.7);
    EXPECT_EQ(drainAll(q), (std::map<size_t, double>{{2, 0.7}}));
}

TEST(ParameterUpdateQueue, ManyThreadsPostingWhileTheOwnerDrainsLoseNoLastValue)
{
    constexpr size_t kSlots = 9;
    constexpr int kThreads = 3;
    constexpr int kRounds = 20000;
    ParameterUpdateQueue q(kSlots);
    std::map<size_t, double> last;
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&q, t] {
            // Each thread owns the slots t, t + 3, t + 6 and ends on value 1.
            for (int r = 1; r <= kRounds; ++r)
                for (size_t s = static_cast<size_t>(t); s < kSlots; s += kThreads)
                    q.post(s, static_cast<double>(r) / kRounds);
        });
    }
    for (int i = 0; i < 1000; ++i)
        for (const auto& entry : drainAll(q, false))
            last[entry.first] = entry.second;
    for (auto& w : writers)
        w.join();
    for (const auto& entry : drainAll(q))
        last[entry.first] = entry.second;
    ASSERT_EQ(last.size(), kSlots);
    for (const auto& entry : last)
        EXPECT_DOUBLE_EQ(entry.second, 1.0) << "slot " << entry.first;
}
