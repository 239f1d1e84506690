#include <gtest/gtest.h>

#include "sdk/vstaudioeffect.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

class TwoBusEffect : public AudioEffect {
public:
    TwoBusEffect()
    {
        addAudioInput(STR16("In"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Out"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Aux"), SpeakerArr::kMono, kAux, 0);
    }
    const ProcessSetup& setup() const { return processSetup; }
};

TEST(AudioEffect, BusesAsAdded)
{
    IPtr<TwoBusEffect> effect(new TwoBusEffect(), false);
    EXPECT_EQ(effect->getBusCount(kAudio, kInput), 1);
    EXPECT_EQ(effect->getBusCount(kAudio, kOutput), 2);
    BusInfo info = {};
    ASSERT_EQ(effect->getBusInfo(kAudio, kOutput, 1, info), kResultTrue);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(info.busType, kAux);
    EXPECT_EQ(info.flags, 0u);
    EXPECT_NE(effect->getAudioOutput(1), nullptr);
    EXPECT_EQ(effect->getAudioOutput(2), nullptr);
    EXPECT_EQ(effect->getAudioInput(-1), nullptr);
}

TEST(AudioEffect, ArrangementsOnlyForEveryBus)
{
    IPtr<TwoBusEffect> effect(new TwoBusEffect(), false);
    SpeakerArrangement in[] = {SpeakerArr::kMono};
    SpeakerArrangement outs[] = {SpeakerArr::kMono, SpeakerArr::kStereo};
    EXPECT_EQ(effect->setBusArrangements(in, 1, outs, 1), kResultFalse);
    EXPECT_EQ(effect->setBusArrangements(in, -1, outs, 2), kInvalidArgument);
    EXPECT_EQ(effect->setBusArrangements(nullptr, 1, outs, 2), kInvalidArgument);
    ASSERT_EQ(effect->setBusArrangements(in, 1, outs, 2), kResultTrue);

    SpeakerArrangement arrangement = 0;
    ASSERT_EQ(effect->getBusArrangement(kOutput, 1, arrangement), kResultTrue);
    EXPECT_EQ(arrangement, SpeakerArr::kStereo);
    BusInfo info = {};
    effect->getBusInfo(kAudio, kInput, 0, info);
    EXPECT_EQ(info.channelCount, 1);
    EXPECT_EQ(effect->getBusArrangement(kOutput, 2, arrangement), kInvalidArgument);
}

TEST(AudioEffect, SinglePrecisionSetupIsKept)
{
    IPtr<TwoBusEffect> effect(new TwoBusEffect(), false);
    EXPECT_EQ(effect->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(effect->canProcessSampleSize(kSample64), kResultFalse);

    ProcessSetup doubles = {kOffline, kSample64, 333, 96000.0};
    EXPECT_EQ(effect->setupProcessing(doubles), kResultFalse);
    EXPECT_EQ(effect->setup().sampleRate, 44100.0);

    ProcessSetup floats = {kOffline, kSample32, 333, 96000.0};
    EXPECT_EQ(effect->setupProcessing(floats), kResultOk);
    EXPECT_EQ(effect->setup().maxSamplesPerBlock, 333);
    EXPECT_EQ(effect->setup().sampleRate, 96000.0);
    EXPECT_EQ(effect->setup().processMode, kOffline);
}

TEST(AudioEffect, AnswersAsComponentAndProcessor)
{
    IPtr<TwoBusEffect> effect(new TwoBusEffect(), false);
    FUnknown* unknown = static_cast<IAudioProcessor*>(effect.get());
    FUnknownPtr<IComponent> component(unknown);
    FUnknownPtr<IAudioProcessor> processor(unknown);
    FUnknownPtr<IConnectionPoint> connection(unknown);
    EXPECT_TRUE(component);
    EXPECT_TRUE(processor);
    EXPECT_TRUE(connection);
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    EXPECT_EQ(processor->getTailSamples(), kNoTail);
}

} // namespace
