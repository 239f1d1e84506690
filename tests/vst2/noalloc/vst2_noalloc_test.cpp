// The audio thread's calls allocate nothing and take no lock, the plug-in's
// processor included, with and without the editor open.
#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "host_window.h"
#include "support/lock_counter.h"
#include "support/allocation_interposer.h"
#include "vst2_host.h"
#include "xvfb_server.h"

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

namespace {

const auto* const kServer = ::testing::AddGlobalTestEnvironment(new vst2test::XvfbServer);

// A host's audio thread plays automation while its GUI thread idles the open
// editor: not one of the audio thread's calls allocates or takes a mutex, and
// the editor still learns the values on the GUI thread.
TEST(Vst2NoAllocation, AudioThreadCallsWithTheEditorOpen)
{
    constexpr int kBlock = 128;
    constexpr int kBlocks = 400;
    std::string error;
    std::unique_ptr<host::Vst2Library> library = host::Vst2Library::open(TRUMBLEX44_VST2_LIBRARY, error);
    ASSERT_NE(library, nullptr) << error;
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(library->entry("VSTPluginMain"), error);
    ASSERT_NE(effect, nullptr) << error;
    AEffect* e = effect->effect();
    ASSERT_TRUE(e->flags & effFlagsHasEditor);
    effect->resume(44100.f, kBlock);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t parent = vst2test::makeHostWindow(connection, *effect);
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, vst2test::windowHandle(parent)), 1);
    for (int i = 0; i < 20; ++i) {
        effect->dispatch(effEditIdle);
        usleep(2000);
    }

    std::atomic<bool> done{false};
    int allocations = -1;
    int locks = -1;
    std::thread audio([&] {
        std::vector<float> left(kBlock * 3, 0.1f);
        std::vector<float> right(kBlock * 3, -0.1f);
        float* channels[2] = {left.data(), right.data()};
        // The first block of a thread may set up thread-local state in libc.
        e->processReplacing(e, channels, channels, kBlock);
        resetAllocationCount();
        resetLockCount();
        countAllocations(true);
        countLocks(true);
        float sum = 0.f;
        for (int block = 0; block < kBlocks; ++block) {
            const float value = static_cast<float>(block % 100) / 100.f;
            e->setParameter(e, 0, value);                  // Mix
            if (block % 7 == 0)
                e->setParameter(e, 0, 1.f - value);        // twice in one block
            e->setParameter(e, 5, 1.f - value);            // Frequency
            if (block % 50 == 0)
                e->setParameter(e, 6, static_cast<float>((block / 50) % 4) / 3.f); // a preset load reports back
            e->processReplacing(e, channels, channels, block % 9 == 0 ? kBlock * 3 : kBlock);
            sum += e->getParameter(e, 0) + e->getParameter(e, 2);
        }
        e->setParameter(e, 0, 0.25f);
        e->processReplacing(e, channels, channels, kBlock);
        countAllocations(false);
        countLocks(false);
        allocations = allocationCount();
        locks = lockCount();
        (void)sum;
        done = true;
    });
    while (!done) {
        effect->dispatch(effEditIdle);
        usleep(2000);
    }
    audio.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(locks, 0);

    // The GUI thread's next idle hands the values to the controller, and
    // the counters do see what that costs.
    resetAllocationCount();
    resetLockCount();
    countAllocations(true);
    countLocks(true);
    effect->dispatch(effEditIdle);
    countAllocations(false);
    countLocks(false);
    EXPECT_GT(lockCount(), 0);
    EXPECT_EQ(effect->text(effGetParamDisplay, 0), "0.25");
    EXPECT_EQ(effect->dispatch(effEditClose), 1);
    effect->close();
    xcb_disconnect(connection);
}

} // namespace
