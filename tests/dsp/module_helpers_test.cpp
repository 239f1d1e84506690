#include "dsp/module_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t kUntouched = 99;

} // namespace

// The shared helpers, one table of cases each.
TEST(ModuleHelpers, RatesCodesChannelsAndBufferLayout)
{
    const uint32_t rates[16] = {8000,  11025, 12000, 16000,  22050, 24000,  32000,  37209,
                                44100, 48000, 64000, 88200, 96000, 128000, 176400, 192000};
    for (uint32_t code = 0; code < 16; ++code) {
        uint32_t rate = 0;
        EXPECT_EQ(rateFromCode(code, &rate), 0) << code;
        EXPECT_EQ(rate, rates[code]) << code;
        uint32_t back = kUntouched;
        EXPECT_EQ(codeFromRate(rates[code], &back), 0) << code;
        EXPECT_EQ(back, code);
    }

    struct RateCase {
        uint32_t code;
        int32_t status;
        uint32_t rate;
    };
    const RateCase badCodes[] = {{16, -1, 44100}, {17, -1, 44100}, {0xFFFFFFFFu, -1, 44100}};
    for (const RateCase& c : badCodes) {
        uint32_t rate = 0;
        EXPECT_EQ(rateFromCode(c.code, &rate), c.status) << c.code;
        EXPECT_EQ(rate, c.rate) << c.code;
    }
    EXPECT_EQ(rateFromCode(8, nullptr), -1);

    // A rate outside the table answers -1 and the default code.
    for (uint32_t rate : {0u, 44099u, 44101u, 47999u, 50000u, 384000u, 0xFFFFFFFFu}) {
        uint32_t code = kUntouched;
        EXPECT_EQ(codeFromRate(rate, &code), -1) << rate;
        EXPECT_EQ(code, kDefaultRateCode) << rate;
    }
    EXPECT_EQ(codeFromRate(44100, nullptr), -1);

    struct ChannelCase {
        std::vector<uint32_t> index;
        uint32_t channel;
        int32_t status;
        uint32_t position;
    };
    const ChannelCase channels[] = {
        {{2, 3}, 2, 0, 0},
        {{2, 3}, 3, 0, 1},
        {{2, 3}, 4, -1, kUntouched},
        {{4, 5, 4}, 4, 0, 2}, // the last equal entry
        {{}, 0, -1, kUntouched},
    };
    for (const ChannelCase& c : channels) {
        uint32_t position = kUntouched;
        EXPECT_EQ(findChannelIndex(c.index.data(), static_cast<uint32_t>(c.index.size()), c.channel, &position),
                  c.status)
            << c.channel;
        EXPECT_EQ(position, c.position) << c.channel;
    }
    const uint32_t two[] = {2, 3};
    EXPECT_EQ(findChannelIndex(two, 2, 3, nullptr), 0);
    uint32_t position = kUntouched;
    EXPECT_EQ(findChannelIndex(nullptr, 2, 3, &position), -1);
    EXPECT_EQ(position, kUntouched);

    // Layout from a block whose pointer table ends off any alignment: the
    // buffers follow the table at the next multiple of the alignment,
    // rounded up to a power of two; 0 packs them straight after the table.
    struct LayoutCase {
        uint32_t count;
        uint32_t length;
        uint32_t alignment;
        uint32_t effectiveAlignment;
    };
    const LayoutCase layouts[] = {
        {2, 128, 16, 16}, {3, 5, 64, 64}, {1, 7, 24, 32}, {6, 128, 8, 8}, {2, 3, 0, 1}, {0, 16, 16, 16},
    };
    alignas(64) static unsigned char area[8 * 1024];
    for (const LayoutCase& c : layouts) {
        SCOPED_TRACE(c.alignment);
        void* block = area + 8; // the table starts 8 bytes past a 64-byte boundary
        auto** table = static_cast<float**>(block);
        void* end = layoutChannelBuffers(block, c.count, c.length, c.alignment);
        const auto tableEnd = reinterpret_cast<uintptr_t>(table + c.count);
        uintptr_t first = (tableEnd + c.effectiveAlignment - 1) & ~static_cast<uintptr_t>(c.effectiveAlignment - 1);
        for (uint32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(table[i]), first + i * c.length * sizeof(float)) << i;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(end), first + c.count * c.length * sizeof(float));
    }
}
