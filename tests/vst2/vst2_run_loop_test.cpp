// The run loop the wrapper lends the editor: descriptors are polled and
// timers fired only from idle, and handlers may come and go from callbacks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>

#include "sdk/vst2_run_loop.h"

namespace vst2test {
namespace {

using namespace Steinberg;
using Steinberg::Vst::Vst2RunLoop;

// Counts its references and its calls; an optional action runs inside the call.
class Handler : public Linux::IEventHandler, public Linux::ITimerHandler {
public:
    int fdCalls = 0;
    int timerCalls = 0;
    int lastFd = -1;
    int refs = 1;
    std::function<void()> action;

    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override
    {
        ++fdCalls;
        lastFd = fd;
        char byte;
        if (read(fd, &byte, 1) != 1)
            ADD_FAILURE() << "nothing to read";
        if (action)
            action();
    }
    void PLUGIN_API onTimer() override
    {
        ++timerCalls;
        if (action)
            action();
    }
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return static_cast<uint32>(++refs); }
    uint32 PLUGIN_API release() override { return static_cast<uint32>(--refs); }
};

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe(fds), 0); }
    ~Pipe()
    {
        close(fds[0]);
        close(fds[1]);
    }
    void poke() { ASSERT_EQ(write(fds[1], "x", 1), 1); }
};

TEST(Vst2RunLoopTest, DescriptorHandlersRunOnlyWhenReadable)
{
    Vst2RunLoop loop;
    Handler handler;
    Pipe pipe;
    ASSERT_EQ(loop.registerEventHandler(&handler, pipe.fds[0]), kResultTrue);
    ASSERT_EQ(loop.registerEventHandler(&handler, pipe.fds[0]), kResultTrue) << "a second registration is absorbed";
    EXPECT_EQ(handler.refs, 2) << "the loop holds one reference";
    loop.idle();
    EXPECT_EQ(handler.fdCalls, 0);
    pipe.poke();
    loop.idle();
    EXPECT_EQ(handler.fdCalls, 1);
    EXPECT_EQ(handler.lastFd, pipe.fds[0]);
    loop.idle();
    EXPECT_EQ(handler.fdCalls, 1);

    EXPECT_EQ(loop.unregisterEventHandler(&handler), kResultTrue);
    EXPECT_EQ(handler.refs, 1);
    pipe.poke();
    loop.idle();
    EXPECT_EQ(handler.fdCalls, 0 + 1);
    EXPECT_EQ(loop.unregisterEventHandler(&handler), kResultFalse);
    EXPECT_NE(loop.registerEventHandler(nullptr, 3), kResultTrue);
    EXPECT_NE(loop.registerEventHandler(&handler, -1), kResultTrue);
    EXPECT_TRUE(loop.empty());
}

TEST(Vst2RunLoopTest, TimersFireWhenDueAndStopWhenUnregistered)
{
    Vst2RunLoop loop;
    Handler everyIdle;
    Handler hourly;
    ASSERT_EQ(loop.registerTimer(&everyIdle, 0), kResultTrue);
    ASSERT_EQ(loop.registerTimer(&hourly, 3600 * 1000), kResultTrue);
    for (int i = 0; i < 3; ++i)
        loop.idle();
    EXPECT_EQ(everyIdle.timerCalls, 3);
    EXPECT_EQ(hourly.timerCalls, 0);
    EXPECT_EQ(loop.unregisterTimer(&everyIdle), kResultTrue);
    loop.idle();
    EXPECT_EQ(everyIdle.timerCalls, 3);
    loop.clear();
    EXPECT_TRUE(loop.empty());
    EXPECT_EQ(hourly.refs, 1);
    EXPECT_EQ(everyIdle.refs, 1);
}

TEST(Vst2RunLoopTest, HandlersRemovedFromACallbackAreNotCalledAgain)
{
    Vst2RunLoop loop;
    Handler first;
    Handler second;
    Pipe pipe;
    ASSERT_EQ(loop.registerTimer(&first, 0), kResultTrue);
    ASSERT_EQ(loop.registerTimer(&second, 0), kResultTrue);
    ASSERT_EQ(loop.registerEventHandler(&second, pipe.fds[0]), kResultTrue);
    // The first timer removes itself and everything of the second.
    first.action = [&] {
        loop.unregisterTimer(&first);
        loop.unregisterTimer(&second);
        loop.unregisterEventHandler(&second);
    };
    loop.idle();
    loop.idle();
    EXPECT_EQ(first.timerCalls, 1);
    EXPECT_EQ(second.timerCalls, 0);
    EXPECT_TRUE(loop.empty());

    // A descriptor handler that registers a new timer from its callback.
    Handler third;
    ASSERT_EQ(loop.registerEventHandler(&third, pipe.fds[0]), kResultTrue);
    third.action = [&] { loop.registerTimer(&second, 0); };
    pipe.poke();
    loop.idle();
    EXPECT_EQ(third.fdCalls, 1);
    EXPECT_EQ(second.timerCalls, 1) << "a timer due at once fires in the same idle";
    loop.idle();
    EXPECT_EQ(second.timerCalls, 2);
    loop.clear();
    EXPECT_EQ(second.refs, 1);
    EXPECT_EQ(third.refs, 1);
}

} // namespace
} // namespace vst2test
