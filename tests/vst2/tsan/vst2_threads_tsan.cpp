// A VST 2 host's two threads at once: processReplacing on the audio thread,
// parameters, idle, texts and chunks on the main thread. Built with
// ThreadSanitizer: any data race fails the run.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include <pluginterfaces/gui/iplugview.h>

#include "plugin/plug_controller.h"
#include "vst2_host.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

// The editor is not part of this binary.
Steinberg::IPlugView* Steinberg::HelloWorld::PlugController::createEditor()
{
    return nullptr;
}

namespace {

constexpr int kBlock = 256;
constexpr int kAudioBlocks = 3000;

TEST(Vst2Threads, MainThreadWorkWhileAudioRuns)
{
    std::string error;
    std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(&VSTPluginMain, error);
    ASSERT_NE(effect, nullptr) << error;
    EXPECT_FALSE(effect->effect()->flags & effFlagsHasEditor);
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

} // namespace
