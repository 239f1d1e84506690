// The wrapper's change queue keeps every parameter's next change however
// many changes to other parameters came between, through the ring and
// through the overflow slots of a full ring.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "sdk/vst2_param_queue.h"

namespace vst2test {
namespace {

using Steinberg::int32;
using Steinberg::uint64;
using Steinberg::Vst::Vst2ParamQueue;

std::vector<std::pair<int32, float>> drained(Vst2ParamQueue& queue)
{
    std::vector<std::pair<int32, float>> out;
    queue.drain([&](int32 index, float value) { out.emplace_back(index, value); });
    return out;
}

using Changes = std::vector<std::pair<int32, float>>;

class Vst2ParamQueueTest : public ::testing::TestWithParam<uint64> {};

TEST_P(Vst2ParamQueueTest, AChangeAfterManyOthersIsKept)
{
    Vst2ParamQueue queue;
    queue.setSize(2, 4);
    queue.post(0, 0.1f);
    ASSERT_EQ(drained(queue), (Changes{{0, 0.1f}}));

    queue.skipStamps(GetParam());
    queue.post(0, 0.2f);
    EXPECT_EQ(drained(queue), (Changes{{0, 0.2f}})) << "through the ring";

    queue.skipStamps(GetParam());
    for (float value : {0.5f, 0.6f, 0.7f, 0.8f})
        queue.post(1, value);
    queue.post(0, 0.3f);
    queue.post(0, 0.4f);
    EXPECT_EQ(drained(queue), (Changes{{1, 0.5f}, {1, 0.6f}, {1, 0.7f}, {1, 0.8f}, {0, 0.4f}}))
        << "through the overflow slot, the newest value";

    queue.skipStamps(GetParam());
    queue.post(0, 0.9f);
    EXPECT_EQ(drained(queue), (Changes{{0, 0.9f}})) << "after an overflow";
}

// Around half and whole turns of a 32-bit count, and a stretch of several turns.
INSTANTIATE_TEST_SUITE_P(Gaps, Vst2ParamQueueTest,
                         ::testing::Values(uint64{1} << 31, (uint64{1} << 31) - 1, (uint64{1} << 31) + 1,
                                           uint64{1} << 32, (uint64{1} << 32) + 7, uint64{3} << 31,
                                           (uint64{1} << 40) + 12345));

// A value the processor reports for a parameter is outdated while a later
// change to it waits: through the ring, an overflow slot, and after a drain.
TEST(Vst2ParamQueue, APostedChangeWaitsUntilItIsHandedOut)
{
    Vst2ParamQueue queue;
    queue.setSize(2, 2);
    EXPECT_FALSE(queue.waiting(0));
    queue.post(0, 0.1f);
    EXPECT_TRUE(queue.waiting(0));
    EXPECT_FALSE(queue.waiting(1));
    drained(queue);
    EXPECT_FALSE(queue.waiting(0));

    // The ring holds two: the third goes to parameter 1's overflow slot.
    queue.post(0, 0.2f);
    queue.post(0, 0.3f);
    queue.post(1, 0.4f);
    EXPECT_TRUE(queue.waiting(0));
    EXPECT_TRUE(queue.waiting(1));
    EXPECT_EQ(drained(queue), (Changes{{0, 0.2f}, {0, 0.3f}, {1, 0.4f}}));
    EXPECT_FALSE(queue.waiting(0));
    EXPECT_FALSE(queue.waiting(1));
    EXPECT_FALSE(queue.waiting(-1));
    EXPECT_FALSE(queue.waiting(2));
}

} // namespace
} // namespace vst2test
