// processReplacing allocates nothing, the plug-in's processor included.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/allocation_interposer.h"
#include "vst2_host.h"

namespace {

TEST(Vst2NoAllocation, ProcessReplacingAllocatesNothing)
{
    std::string error;
    std::unique_ptr<host::Vst2Library> library = host::Vst2Library::open(TRUMBLEX44_VST2_LIBRARY, error);
    ASSERT_NE(library, nullptr) << error;
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(library->entry("VSTPluginMain"), error);
    ASSERT_NE(effect, nullptr) << error;
    effect->resume(44100.f, 256);
    AEffect* e = effect->effect();

    std::vector<float> left(1000, 0.1f);
    std::vector<float> right(1000, -0.1f);
    float* channels[2] = {left.data(), right.data()};
    float* missing[2] = {nullptr, nullptr};
    e->processReplacing(e, channels, channels, 256);

    // Host values, a preset load that reports back, and blocks longer than announced.
    struct Step {
        int param;
        float value;
        int frames;
    };
    const Step steps[] = {{0, 0.3f, 256}, {8, 0.5f, 1000}, {6, 2.f / 3.f, 256}, {7, 1.f, 17}, {6, 1.f, 999}, {-1, 0.f, 1}};
    for (const Step& step : steps) {
        if (step.param >= 0)
            e->setParameter(e, step.param, step.value);
        resetAllocationCount();
        countAllocations(true);
        e->processReplacing(e, channels, channels, step.frames);
        e->processReplacing(e, missing, missing, step.frames);
        countAllocations(false);
        EXPECT_EQ(allocationCount(), 0) << "parameter " << step.param << ", " << step.frames << " frames";
        effect->dispatch(effEditIdle);
    }
}

} // namespace
