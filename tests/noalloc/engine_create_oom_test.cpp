// Memory running out anywhere inside engine_create: no exception, nothing
// left behind, no engine.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "noalloc/alloc_counter.h"
#include "shell/registry.h"

TEST(OutOfMemory, EngineCreationFreesWhatItBuiltAndGivesNoEngine)
{
    registry_clear_for_tests();
    ASSERT_EQ(register_all(), 0);
    mark_registered();

    long failFrom = 0;
    for (;; ++failFrom) {
        ASSERT_LT(failFrom, 2000) << "engine_create never completed";
        startCountingAllocations(failFrom);
        audio_engine_t* engine = engine_create();
        stopCountingAllocations();
        if (failedAllocations() == 0) {
            // Every allocation was granted: the engine is whole.
            ASSERT_NE(engine, nullptr);
            engine_destroy(engine);
            break;
        }
        EXPECT_EQ(engine, nullptr) << "allocation " << failFrom << " failed";
        EXPECT_EQ(liveAllocations(), 0) << "allocation " << failFrom << " failed";
        engine_destroy(engine);
    }
    // Modules, units, specs, tables and runner: a real sweep, not one case.
    EXPECT_GT(failFrom, 20);
}
