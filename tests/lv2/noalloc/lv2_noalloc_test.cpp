// run() of the LV2 face allocates nothing and takes no lock, whatever the
// host does between runs: any run length, new port values, the bypass
// switch, slot stores and requests, a restored state.
#include <gtest/gtest.h>

#include "lilv_host.h"
#include "support/allocation_interposer.h"
#include "lock_counter.h"

using namespace lv2test;

TEST(Lv2NoAlloc, RunNeitherAllocatesNorLocks)
{
    Lv2World world;
    ASSERT_NE(world.plugin, nullptr);
    Lv2Instance lv2(world, 48000, 4096);
    ASSERT_TRUE(lv2.valid());
    int allocations = 0, locks = 0, runs = 0;
    lv2.aroundRun = [&](bool entering) {
        if (entering) {
            resetAllocationCount();
            resetLockCount();
            countAllocations(true);
            countLocks(true);
        } else {
            countAllocations(false);
            countLocks(false);
            allocations += allocationCount();
            locks += lockCount();
            ++runs;
        }
    };
    const Stereo in = testSignal(4096, 48000);
    const uint32_t lengths[] = {1, 64, 127, 128, 129, 1000, 4096};
    for (int round = 0; round < 4; ++round) {
        for (uint32_t n : lengths) {
            lv2.set("mix", 0.1f * static_cast<float>(n % 10));
            lv2.set("model", static_cast<float>((n + round) % 5));
            lv2.set("enabled", (n + round) % 3 == 0 ? 0.0f : 1.0f);
            if (n == 129)
                lv2.storeSlot(1 + round);
            if (n == 1000)
                lv2.requestSlots();
            Stereo part{std::vector<float>(in[0].begin(), in[0].begin() + n),
                        std::vector<float>(in[1].begin(), in[1].begin() + n)};
            lv2.render(part, n, round % 2 == 1);
        }
        // A restore between runs, as a host does outside them.
        ASSERT_EQ(lv2.restoreChunk(lv2.saveChunk()), LV2_STATE_SUCCESS);
    }
    EXPECT_EQ(runs, 4 * 7);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);
}
