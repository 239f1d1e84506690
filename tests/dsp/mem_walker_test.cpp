#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/mem_walker.h"

namespace {

struct TinyParams {
    uint32_t size;
    uint32_t numChannels;
    uint32_t numRanges;
    uint32_t blockLength;
};

// A module with one object block and one table, whose reset status is chosen.
struct Tiny {
    static int32_t resetStatus;
    int32_t* table = nullptr;
    TinyParams params{};
    int resets = 0;

    static Tiny* walk(MemWalker& w, const TinyParams& p)
    {
        Tiny* self = w.object<Tiny>();
        w.take(self, &Tiny::table, p.numChannels, 4);
        return self;
    }
    void adoptParams(const TinyParams& p) { params = p; }
    int32_t reset()
    {
        ++resets;
        return resetStatus;
    }
};
int32_t Tiny::resetStatus = 0;

// Requests nothing at all.
struct Empty {
    static Empty* walk(MemWalker&, const TinyParams&) { return nullptr; }
    void adoptParams(const TinyParams&) {}
    int32_t reset() { return 0; }
};

struct Parent {
    float* head = nullptr;
    float* tail = nullptr;
    Tiny* child = nullptr;
};

template <typename Child>
Parent* walkParent(MemWalker& w, const TinyParams& p, Parent* self)
{
    w.take(self, &Parent::head, 1, 4);
    Child* child = w.nest<Child>(p);
    if (self)
        self->child = reinterpret_cast<Tiny*>(child);
    w.take(self, &Parent::tail, 3, 4);
    return self;
}

} // namespace

TEST(MemWalker, BlockSizesFollowTheRoundingRule)
{
    struct Case {
        uint32_t elementSize, count, alignment, bytes;
    };
    const Case cases[] = {
        {8, 1, 4, 8},        // one range: no slack
        {8, 2, 4, 24},       // tables get 8 bytes more
        {4, 2, 4, 16},
        {8, 2, 8, 24},
        {20, 2, 4, 48},      // FadeState x 2
        {20, 4, 4, 88},
        {4, 2 * 130 + 16, 4, 1112}, // the generator fader's scratch block
        {4, 4 * 130 + 16, 4, 2152}, // the modulator fader's
        {3, 1, 4, 4},        // element rounded to 4
        {3, 3, 8, 24},       // 12 rounded to 16, plus 8
        {4, 0, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemWalker::blockBytes(c.elementSize, c.count, c.alignment), c.bytes)
            << c.elementSize << " x " << c.count << " align " << c.alignment;
}

TEST(MemWalker, CountDescribeAndPlaceAgree)
{
    const TinyParams p{16, 3, 1, 1};
    MemWalker counter = MemWalker::counting();
    walkParent<Tiny>(counter, p, nullptr);
    ASSERT_EQ(counter.count(), 4u);

    std::vector<mem_rec_t> recs(4, mem_rec_t{0, 0, 0, 55, nullptr});
    MemWalker describer = MemWalker::describing(recs.data());
    walkParent<Tiny>(describer, p, nullptr);
    ASSERT_EQ(describer.count(), 4u);
    const uint32_t sizes[] = {4, static_cast<uint32_t>(sizeof(Tiny)), 20, 20};
    for (size_t r = 0; r < recs.size(); ++r) {
        EXPECT_EQ(recs[r].size, sizes[r]) << r;
        EXPECT_EQ(recs[r].alignment, 4u);
        EXPECT_EQ(recs[r].space, 17);
        EXPECT_EQ(recs[r].attrs, 55); // left as supplied
    }

    std::vector<std::vector<unsigned char>> blocks;
    for (mem_rec_t& rec : recs) {
        blocks.emplace_back(rec.size, 0xAB); // single elements must be cleared by the walk
        rec.base = blocks.back().data();
    }
    Tiny::resetStatus = 0;
    Parent parent;
    MemWalker placer = MemWalker::placing(recs.data());
    walkParent<Tiny>(placer, p, &parent);
    ASSERT_FALSE(placer.aborted());
    EXPECT_EQ(placer.count(), 4u);
    EXPECT_EQ(parent.head, recs[0].base);
    EXPECT_EQ(*parent.head, 0.0f);
    EXPECT_EQ(static_cast<void*>(parent.child), recs[1].base);
    EXPECT_EQ(static_cast<void*>(parent.child->table), recs[2].base);
    EXPECT_EQ(parent.tail, recs[3].base);
    EXPECT_EQ(blocks[3][0], 0xAB); // larger blocks are the engine's to clear
    // The nested module took its creation record and was reset.
    EXPECT_EQ(parent.child->params.numChannels, 3u);
    EXPECT_EQ(parent.child->resets, 1);
}

TEST(MemWalker, AbortRules)
{
    const TinyParams p{16, 2, 1, 1};
    // A nested walk that adds no block aborts a count: the count drops to 0
    // and later requests do nothing.
    MemWalker counter = MemWalker::counting();
    walkParent<Empty>(counter, p, nullptr);
    EXPECT_TRUE(counter.aborted());
    EXPECT_EQ(counter.count(), 0u);
    counter.request(4, 1, 4);
    EXPECT_EQ(counter.count(), 0u);

    // A nested reset of -1 aborts a placement.
    std::vector<mem_rec_t> recs(4);
    std::vector<std::vector<unsigned char>> blocks;
    for (mem_rec_t& rec : recs) {
        rec.size = 64;
        blocks.emplace_back(64, 0);
        rec.base = blocks.back().data();
    }
    Tiny::resetStatus = -1;
    Parent parent;
    MemWalker placer = MemWalker::placing(recs.data());
    walkParent<Tiny>(placer, p, &parent);
    Tiny::resetStatus = 0;
    EXPECT_TRUE(placer.aborted());
    EXPECT_EQ(placer.count(), 0u);
    EXPECT_EQ(parent.tail, nullptr);

    // A block without memory, or too small for the request, is never built on.
    recs[1].base = nullptr;
    MemWalker missing = MemWalker::placing(recs.data());
    walkParent<Tiny>(missing, p, &parent);
    EXPECT_TRUE(missing.aborted());
    recs[1].base = blocks[1].data();
    recs[2].size = 4;
    MemWalker small = MemWalker::placing(recs.data());
    walkParent<Tiny>(small, p, &parent);
    EXPECT_TRUE(small.aborted());
}
