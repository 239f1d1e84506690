// setState and getState on one thread while process runs on another, as
// hosts do. Built with ThreadSanitizer: any data race fails the run.
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <public.sdk/source/common/memorystream.h>

#include "sdk/parameterchanges.h"
#include "plugin/plug_processor.h"
#include "shell/registry.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kStateFloats = 37;
constexpr int kBlock = 256;

std::vector<float> getState(HelloWorld::PlugProcessor& processor)
{
    MemoryStream stream;
    if (processor.getState(&stream) != kResultOk)
        return {};
    std::vector<float> values(static_cast<size_t>(stream.getSize()) / 4);
    std::memcpy(values.data(), stream.getData(), values.size() * 4);
    return values;
}

tresult setState(HelloWorld::PlugProcessor& processor, const std::vector<float>& values)
{
    MemoryStream stream;
    int32 written = 0;
    stream.write(const_cast<float*>(values.data()), static_cast<int32>(values.size() * 4), &written);
    stream.seek(0, IBStream::kIBSeekSet, nullptr);
    return processor.setState(&stream);
}

class ProcessorThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!is_registered()) {
            register_all();
            mark_registered();
        }
        processor = new HelloWorld::PlugProcessor();
        ASSERT_EQ(processor->initialize(nullptr), kResultOk);
        ProcessSetup setup = {kRealtime, kSample32, kBlock, 44100.0};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        processor->setActive(true);
        processor->setProcessing(true);
        for (int c = 0; c < 2; ++c) {
            for (int k = 0; k < kBlock; ++k)
                samples[c][k] = 0.25f * std::sin(0.03f * static_cast<float>(k + c));
            inPtrs[c] = samples[c];
            outPtrs[c] = results[c];
        }
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = inPtrs;
        outBus.channelBuffers32 = outPtrs;
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = kBlock;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &inBus;
        data.outputs = &outBus;
        data.inputParameterChanges = &inChanges;
        data.outputParameterChanges = &outChanges;
    }

    void TearDown() override
    {
        processor->setProcessing(false);
        processor->setActive(false);
        processor->terminate();
        processor->release();
    }

    void runBlock()
    {
        outChanges.clear();
        processor->process(data);
        inChanges.clear();
    }

    HelloWorld::PlugProcessor* processor = nullptr;
    float samples[2][kBlock] = {};
    float results[2][kBlock] = {};
    float* inPtrs[2] = {};
    float* outPtrs[2] = {};
    AudioBusBuffers inBus = {};
    AudioBusBuffers outBus = {};
    Steinberg::Vst::ParameterChanges inChanges;
    Steinberg::Vst::ParameterChanges outChanges;
    ProcessData data = {};
};

TEST_F(ProcessorThreads, StateCallsRaceWithProcessing)
{
    if (get_param_count() < 9)
        GTEST_SKIP() << "parameters not all registered yet";
    std::atomic<bool> audioDone{false};
    std::thread audio([&] {
        for (int block = 0; block < 2000; ++block) {
            inChanges.add(static_cast<ParamID>(block % 9), 0, (block % 101) / 100.0);
            if (block % 37 == 0)
                inChanges.add(6, 0, (block % 4) / 3.0); // loads (or stores) a preset
            runBlock();
        }
        audioDone = true;
    });

    std::vector<float> values(kStateFloats);
    int rounds = 0;
    while (!audioDone || rounds < 200) {
        for (int i = 0; i < kStateFloats; ++i)
            values[i] = static_cast<float>((rounds * 7 + i * 3) % 100) / 100.0f;
        values[6] = values[7] = 0.0f;
        // Every other round a stream that ends early.
        if (rounds % 2)
            values.resize(5 + rounds % 30);
        setState(*processor, values);
        values.resize(kStateFloats);
        const std::vector<float> state = getState(*processor);
        ASSERT_EQ(state.size(), static_cast<size_t>(kStateFloats));
        for (float v : state)
            ASSERT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f);
        ++rounds;
    }
    audio.join();

    // Once the audio thread has taken the last state over, it reads back.
    for (int i = 0; i < kStateFloats; ++i)
        values[i] = static_cast<float>(i) / 40.0f;
    values[6] = values[7] = 0.0f;
    ASSERT_EQ(setState(*processor, values), kResultOk);
    std::thread last([&] { runBlock(); });
    last.join();
    EXPECT_EQ(getState(*processor), values);
}

TEST_F(ProcessorThreads, StateSetBeforeProcessingIsReportedAndApplied)
{
    if (get_param_count() < 9)
        GTEST_SKIP() << "parameters not all registered yet";
    std::vector<float> values(kStateFloats, 0.5f);
    values[6] = values[7] = 0.0f;
    ASSERT_EQ(setState(*processor, values), kResultOk);
    EXPECT_EQ(getState(*processor), values);

    std::thread audio([&] {
        inChanges.add(0, 0, 0.125);
        runBlock();
    });
    audio.join();
    values[0] = 0.125f;
    EXPECT_EQ(getState(*processor), values);
}

} // namespace
