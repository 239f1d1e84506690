// Processing and parameter changes of the complete engine allocate nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/engine.h"
#include "noalloc/alloc_counter.h"
#include "params/params.h"
#include "shell/registry.h"

TEST(NoAllocation, ProcessAndParameterChanges)
{
    registry_clear_for_tests();
    ASSERT_EQ(register_all(), 0);
    mark_registered();
    audio_engine_t* engine = engine_create();
    ASSERT_NE(engine, nullptr);
    engine_apply_defaults(engine);

    std::vector<float> inL(1000), inR(1000), outL(1000), outR(1000);
    for (size_t i = 0; i < inL.size(); ++i)
        inL[i] = inR[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    const float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};

    startCountingAllocations();
    for (int round = 0; round < 20; ++round) {
        for (int32_t id = 0; id < get_param_count(); ++id)
            engine_set_param(engine, id, static_cast<float>((round * 7 + id) % 11) / 10.0f, false);
        engine_load_preset(engine, paramPreset().toNormalized(2.0f));
        engine_store_preset(engine, paramPreset().toNormalized(3.0f));
        engine_process(engine, in, out, 1000);
        engine_process(engine, in, out, 1);
        engine_process(engine, in, out, 127);
    }
    const long allocations = stopCountingAllocations();
    EXPECT_EQ(allocations, 0);
    engine_destroy(engine);
}
