// A VST 2 host's threads at once: processReplacing and automation on the
// audio thread; parameters, idle, texts, chunks, set-up changes and the open
// editor on the main thread. Built with ThreadSanitizer: any data race fails
// the run.
#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "host_window.h"
#include "sdk/vst2_abi.h"
#include "sdk/vst2_param_queue.h"
#include "vst2_host.h"
#include "xvfb_server.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

namespace {

const auto* const kServer = ::testing::AddGlobalTestEnvironment(new vst2test::XvfbServer);

constexpr int kBlock = 256;
constexpr int kAudioBlocks = 3000;

TEST(Vst2Threads, MainThreadWorkWhileAudioRuns)
{
    std::string error;
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(&VSTPluginMain, error);
    ASSERT_NE(effect, nullptr) << error;
    effect->resume(44100.f, kBlock);
    AEffect* e = effect->effect();

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> left(kBlock * 3), right(kBlock * 3);
        float* channels[2] = {left.data(), right.data()};
        for (int block = 0; block < kAudioBlocks; ++block) {
            for (size_t k = 0; k < left.size(); ++k) {
                left[k] = 0.25f * std::sin(0.01f * static_cast<float>(k + block));
                right[k] = -left[k];
            }
            // Sometimes more than announced, so the wrapper cuts.
            e->processReplacing(e, channels, channels, block % 7 == 0 ? kBlock * 3 : kBlock);
        }
        done = true;
    });

    int round = 0;
    std::vector<char> chunk;
    while (!done) {
        const int id = round % e->numParams;
        e->setParameter(e, id, static_cast<float>((round * 37) % 100) / 100.f);
        // Preset loads make the processor report values back.
        if (round % 5 == 0)
            e->setParameter(e, 6, static_cast<float>(round % 4) / 3.f);
        effect->dispatch(effEditIdle);
        effect->text(effGetParamDisplay, id);
        e->getParameter(e, id);
        if (round % 50 == 0)
            chunk = effect->chunk();
        if (round % 50 == 25 && !chunk.empty())
            EXPECT_EQ(effect->setChunk(chunk), 1);
        ++round;
        std::this_thread::yield();
    }
    audio.join();
    effect->dispatch(effEditIdle);
    EXPECT_GT(round, 0);
    EXPECT_FALSE(effect->takeEvents().empty()) << "preset loads were reported";
    effect->close();
}

// Automation on the audio thread while the main thread works the open
// editor, the state and the set-up, for a few seconds.
TEST(Vst2Threads, AudioThreadAutomationWithTheEditorOpen)
{
    constexpr int kAutomationBlock = 128;
    std::string error;
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(&VSTPluginMain, error);
    ASSERT_NE(effect, nullptr) << error;
    AEffect* e = effect->effect();
    ASSERT_TRUE(e->flags & effFlagsHasEditor);
    effect->resume(44100.f, kAutomationBlock);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t parent = vst2test::makeHostWindow(connection, *effect);
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, vst2test::windowHandle(parent)), 1);

    std::atomic<bool> done{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(kAutomationBlock * 2), right(kAutomationBlock * 2);
        float* channels[2] = {left.data(), right.data()};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        for (int block = 0; std::chrono::steady_clock::now() < end; ++block) {
            for (size_t k = 0; k < left.size(); ++k) {
                left[k] = 0.25f * std::sin(0.01f * static_cast<float>(k + static_cast<size_t>(block)));
                right[k] = -left[k];
            }
            const float ramp = static_cast<float>(block % 200) / 200.f;
            e->setParameter(e, 0, ramp);
            e->setParameter(e, 5, 1.f - ramp);
            e->setParameter(e, 2, 0.5f + 0.25f * std::sin(0.05f * static_cast<float>(block)));
            if (block % 40 == 0)
                e->setParameter(e, 6, static_cast<float>((block / 40) % 4) / 3.f);
            e->processReplacing(e, channels, channels, block % 11 == 0 ? kAutomationBlock * 2 : kAutomationBlock);
            e->getParameter(e, block % e->numParams);
            ++blocks;
        }
        done = true;
    });

    int round = 0;
    std::vector<char> chunk;
    while (!done) {
        effect->dispatch(effEditIdle);
        e->getParameter(e, round % e->numParams);
        effect->text(effGetParamDisplay, round % e->numParams);
        if (round % 25 == 0)
            chunk = effect->chunk();
        if (round % 25 == 12 && !chunk.empty())
            EXPECT_EQ(effect->setChunk(chunk), 1);
        if (round % 60 == 30)
            effect->dispatch(effSetSampleRate, 0, 0, nullptr, round % 120 == 30 ? 48000.f : 44100.f);
        if (round % 90 == 45)
            effect->dispatch(effSetBlockSize, 0, round % 180 == 45 ? 256 : kAutomationBlock);
        if (round % 150 == 75) {
            effect->dispatch(effMainsChanged, 0, 0);
            effect->dispatch(effMainsChanged, 0, 1);
        }
        ++round;
        usleep(2000);
    }
    audio.join();
    EXPECT_GT(blocks.load(), 100);
    EXPECT_GT(round, 100);
    effect->dispatch(effEditIdle);
    EXPECT_EQ(effect->dispatch(effEditClose), 1);
    effect->close();
    xcb_disconnect(connection);
}

// A host that never idles the editor: the editor's own thread runs it and
// delivers the values while the audio thread automates and the host's
// thread reads, saves, loads and changes the set-up; a real drag on a knob
// makes edits meanwhile. Then idle calls come for a while and stop again,
// and the editor is closed and reopened: every hand-over between the
// threads happens under way.
TEST(Vst2Threads, TheEditorsOwnThreadWithoutIdleCalls)
{
    constexpr int kAutomationBlock = 128;
    std::string error;
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(&VSTPluginMain, error);
    ASSERT_NE(effect, nullptr) << error;
    AEffect* e = effect->effect();
    ASSERT_TRUE(e->flags & effFlagsHasEditor);
    effect->resume(44100.f, kAutomationBlock);

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t parent = vst2test::makeHostWindow(connection, *effect);
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, vst2test::windowHandle(parent)), 1);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> left(kAutomationBlock), right(kAutomationBlock);
        float* channels[2] = {left.data(), right.data()};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(6);
        for (int block = 0; std::chrono::steady_clock::now() < end; ++block) {
            e->setParameter(e, 0, static_cast<float>(block % 200) / 200.f);
            e->setParameter(e, 2, 0.5f + 0.25f * std::sin(0.05f * static_cast<float>(block)));
            if (block % 40 == 0)
                e->setParameter(e, 6, static_cast<float>((block / 40) % 4) / 3.f);
            e->processReplacing(e, channels, channels, kAutomationBlock);
            e->getParameter(e, block % e->numParams);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        done = true;
    });
    // Drags over the Frequency knob, over and over, from another process.
    std::thread mouse([&] {
        while (!done) {
            if (std::system("xdotool mousemove 318 117 mousedown 1 mousemove 330 80 mousemove 300 150 mouseup 1 "
                            ">/dev/null 2>&1") != 0)
                break;
            usleep(50000);
        }
    });

    const auto start = std::chrono::steady_clock::now();
    int round = 0;
    std::vector<char> chunk;
    while (!done) {
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Idle calls from 2 to 3.5 seconds only.
        if (elapsed > std::chrono::seconds(2) && elapsed < std::chrono::milliseconds(3500))
            effect->dispatch(effEditIdle);
        if (round % 400 == 399) {
            EXPECT_EQ(effect->dispatch(effEditClose), 1);
            EXPECT_EQ(effect->dispatch(effEditOpen, 0, 0, vst2test::windowHandle(parent)), 1);
        }
        effect->text(effGetParamDisplay, round % e->numParams);
        if (round % 25 == 0)
            chunk = effect->chunk();
        if (round % 25 == 12 && !chunk.empty())
            EXPECT_EQ(effect->setChunk(chunk), 1);
        if (round % 90 == 45)
            effect->dispatch(effSetSampleRate, 0, 0, nullptr, round % 180 == 45 ? 48000.f : 44100.f);
        ++round;
        usleep(2000);
    }
    audio.join();
    mouse.join();
    EXPECT_GT(round, 100);
    EXPECT_EQ(effect->dispatch(effEditClose), 1);
    bool edited = false;
    for (const host::Vst2HostEvent& event : effect->takeEvents())
        edited = edited || event.opcode == audioMasterBeginEdit;
    EXPECT_TRUE(edited) << "the drags reached the host";
    effect->close();
    xcb_disconnect(connection);
}

// Hosts that call the dispatcher from two threads of their own: the
// processor's reports are handed to the controller and the host by one of
// them at a time.
TEST(Vst2Threads, TwoDispatcherThreadsShareTheDelivery)
{
    std::string error;
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(&VSTPluginMain, error);
    ASSERT_NE(effect, nullptr) << error;
    effect->resume(44100.f, kBlock);
    AEffect* e = effect->effect();

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> left(kBlock), right(kBlock);
        float* channels[2] = {left.data(), right.data()};
        for (int block = 0; block < kAudioBlocks; ++block) {
            // Every preset load makes the processor report seven values.
            e->setParameter(e, 6, static_cast<float>(block % 4) / 3.f);
            e->processReplacing(e, channels, channels, kBlock);
        }
        done = true;
    });
    auto dispatcherThread = [&](int opcode) {
        return std::thread([&, opcode] {
            while (!done) {
                effect->dispatch(opcode);
                std::this_thread::yield();
            }
        });
    };
    std::thread first = dispatcherThread(effEditIdle);
    std::thread second = dispatcherThread(Steinberg::Vst::Vst2Abi::kEffIdle);
    audio.join();
    first.join();
    second.join();
    effect->dispatch(effEditIdle);
    EXPECT_FALSE(effect->takeEvents().empty());
    effect->close();
}

// A host's GUI thread that opens, idles and reopens the editor and saves,
// and a worker of its own that reads texts, idles and saves chunks every
// millisecond, while the audio thread runs automation. Each chunk stays as
// it was given until its caller asks again.
TEST(Vst2Threads, AWorkerThreadBesideTheEditorsThreadAndTheAudioThread)
{
    std::string error;
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(&VSTPluginMain, error);
    ASSERT_NE(effect, nullptr) << error;
    AEffect* e = effect->effect();
    effect->resume(44100.f, kBlock);
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t parent = vst2test::makeHostWindow(connection, *effect);

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> left(kBlock), right(kBlock);
        float* channels[2] = {left.data(), right.data()};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        for (int block = 0; std::chrono::steady_clock::now() < end; ++block) {
            e->setParameter(e, block % 6, static_cast<float>(block % 100) / 100.f);
            if (block % 30 == 0)
                e->setParameter(e, 6, static_cast<float>((block / 30) % 4) / 3.f);
            e->processReplacing(e, channels, channels, kBlock);
            // A host's audio thread waits for the next buffer between blocks;
            // one that never did would keep every main-thread call that needs
            // a block boundary waiting, which is not what this test is about.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        done = true;
    });
    std::atomic<int> workerRounds{0};
    std::atomic<int> torn{0};
    std::thread worker([&] {
        char text[256];
        for (int round = 0; !done; ++round) {
            e->dispatcher(e, effGetParamDisplay, round % 9, 0, text, 0.f);
            e->dispatcher(e, effGetParamName, round % 9, 0, text, 0.f);
            e->dispatcher(e, Steinberg::Vst::Vst2Abi::kEffIdle, 0, 0, nullptr, 0.f);
            void* data = nullptr;
            const VstIntPtr size = e->dispatcher(e, effGetChunk, 0, 0, &data, 0.f);
            if (size > 0) {
                // Read as a host reads: after the call, while others call.
                std::vector<char> first(static_cast<const char*>(data), static_cast<const char*>(data) + size);
                usleep(200);
                if (std::memcmp(first.data(), data, static_cast<size_t>(size)) != 0)
                    ++torn;
            }
            ++workerRounds;
            usleep(1000);
        }
    });

    int round = 0;
    while (!done) {
        if (round % 200 == 0) {
            if (round > 0)
                EXPECT_EQ(effect->dispatch(effEditClose), 1);
            EXPECT_EQ(effect->dispatch(effEditOpen, 0, 0, vst2test::windowHandle(parent)), 1);
        }
        effect->dispatch(effEditIdle);
        effect->text(effGetParamDisplay, round % e->numParams);
        if (round % 20 == 0) {
            void* data = nullptr;
            e->dispatcher(e, effGetChunk, 0, 0, &data, 0.f);
        }
        ++round;
        usleep(2000);
    }
    audio.join();
    worker.join();
    EXPECT_GT(workerRounds.load(), 10);
    EXPECT_EQ(torn.load(), 0) << "a chunk changed while its caller read it";
    EXPECT_EQ(effect->dispatch(effEditClose), 1);
    effect->close();
    xcb_disconnect(connection);
}

// The change queue alone: several writers, one reader, a ring far too small.
// Each writer's values for its parameter arrive in order and the last one
// always arrives, through the ring or its overflow slot.
TEST(Vst2Threads, ChangeQueueKeepsOrderAndTheLatestValue)
{
    constexpr int kWriters = 4;
    constexpr int kPosts = 20000;
    Steinberg::Vst::Vst2ParamQueue queue;
    queue.setSize(kWriters, 16);
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int n = 1; n <= kPosts; ++n)
                queue.post(w, static_cast<float>(n));
            --running;
        });
    }
    std::vector<float> last(kWriters, 0.f);
    bool ordered = true;
    auto read = [&](int index, float value) {
        if (value <= last[static_cast<size_t>(index)])
            ordered = false;
        last[static_cast<size_t>(index)] = value;
    };
    while (running > 0)
        queue.drain(read);
    for (std::thread& t : writers)
        t.join();
    queue.drain(read);
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(queue.empty());
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(last[static_cast<size_t>(w)], static_cast<float>(kPosts)) << "writer " << w;
}

} // namespace
