// The host run loop of our editor hosts sleeps until a timer is due.
#include <gtest/gtest.h>

#include "editor_run_loop.h"

namespace {

class CountingTimer : public Steinberg::Linux::ITimerHandler {
public:
    virtual ~CountingTimer() = default;
    void PLUGIN_API onTimer() override { ++fired; }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 2; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    int fired = 0;
};

} // namespace

// A wait rounded down to whole milliseconds woke just before each timer and
// then polled with no timeout until it was due: hundreds of rounds a second.
TEST(EditorRunLoop, EachRoundEndsWithADueTimerRatherThanSpinning)
{
    auto* loop = new host::EditorRunLoop();
    CountingTimer fast;
    CountingTimer slow;
    ASSERT_EQ(loop->registerTimer(&fast, 16), Steinberg::kResultOk);
    ASSERT_EQ(loop->registerTimer(&slow, 300), Steinberg::kResultOk);
    loop->runFor(std::chrono::milliseconds(1000));
    EXPECT_GT(fast.fired, 0);
    // One round per firing of the fast timer, the slow one's and the last.
    EXPECT_LE(loop->roundCount(), static_cast<size_t>(fast.fired + slow.fired + 2));
    loop->unregisterTimer(&fast);
    loop->unregisterTimer(&slow);
    loop->release();
}
