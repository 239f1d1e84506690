// Several effects from one library at once, closed in any order.
#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2InstancesTest = Vst2Test;

std::vector<std::vector<float>> render(host::Vst2Effect& effect, size_t length, unsigned seed)
{
    std::vector<std::vector<float>> input = {noise(length, seed), noise(length, seed + 1)};
    std::vector<std::vector<float>> output;
    effect.process(input, output, 256);
    return output;
}

TEST_F(Vst2InstancesTest, TwoEffectsRunSideBySideIndependently)
{
    // Reference: one effect alone.
    std::vector<std::vector<float>> alone;
    {
        std::unique_ptr<host::Vst2Effect> solo = makeEffect();
        ASSERT_NE(solo, nullptr);
        solo->resume(44100.f, 256);
        alone = render(*solo, 8192, 7);
    }

    std::unique_ptr<host::Vst2Effect> first = makeEffect();
    std::unique_ptr<host::Vst2Effect> second = makeEffect();
    ASSERT_TRUE(first && second);
    ASSERT_NE(first->effect(), second->effect());
    first->resume(44100.f, 256);
    second->resume(44100.f, 256);
    second->setParameter(kMix, 0.f);
    EXPECT_FLOAT_EQ(first->getParameter(kMix), 0.8f);
    EXPECT_EQ(second->getParameter(kMix), 0.f);

    // Interleaved blocks: the first renders as if it were alone.
    std::vector<std::vector<float>> together(2);
    for (int block = 0; block < 4; ++block) {
        std::vector<std::vector<float>> part = render(*first, 2048, 7);
        render(*second, 2048, 99);
        if (block == 0)
            together = part;
    }
    for (size_t c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(together[c].begin(), together[c].end(), alone[c].begin())) << "channel " << c;

    // The first one goes; the second still works.
    first->close();
    std::vector<std::vector<float>> after = render(*second, 1024, 3);
    EXPECT_EQ(after.size(), 2u);
    EXPECT_EQ(second->getParameter(kMix), 0.f);
}

TEST_F(Vst2InstancesTest, ClosedInAnyOrder)
{
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        std::unique_ptr<host::Vst2Effect> effects[3] = {makeEffect(), makeEffect(), makeEffect()};
        for (auto& effect : effects) {
            ASSERT_NE(effect, nullptr);
            effect->resume(44100.f, 256);
            render(*effect, 512, 1);
        }
        // Close the one at "order" first, then the others back to front.
        effects[order]->close();
        for (int i = 2; i >= 0; --i) {
            if (effects[i]->effect())
                render(*effects[i], 512, 2);
            effects[i]->close();
        }
    }
}

} // namespace
} // namespace vst2test
