// What the dispatcher answers: texts, properties, capabilities, and nothing
// harmful for requests it cannot serve.
#include <cmath>
#include <cstring>

#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2DispatcherTest = Vst2Test;

struct ParamTexts {
    int index;
    const char* name;
    const char* name8; // as it fits the standard's eight bytes
    const char* label;
    const char* display;
};

const ParamTexts kStartTexts[] = {
    {0, "Mix", "Mix", "", "0.80"},           {1, "Intensity", "Intensi", "dB", "3"},
    {2, "Volume", "Volume", "dB", "-4"},     {3, "Res N", "Res N", "ms", "1000"},
    {4, "Res W", "Res W", "ms", "60"},       {5, "Frequency", "Frequen", "us", "150"},
    {6, "Preset", "Preset", "", "1"},        {7, "Save", "Save", "", "0"},
    // Model's names do not fit the eight bytes: its number stands in.
    {8, "Model", "Model", "", "0"},
};

TEST_F(Vst2DispatcherTest, ParameterTextsAtTheStartValues)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    for (const ParamTexts& row : kStartTexts) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(effect->text(effGetParamName, row.index), row.name8);
        EXPECT_EQ(effect->text(effGetParamLabel, row.index), row.label);
        EXPECT_EQ(effect->text(effGetParamDisplay, row.index), row.display);
        EXPECT_EQ(effect->dispatch(effCanBeAutomated, row.index), 1);
    }
}

// Hosts that ask for the parameter properties, or are documented to pass a
// larger buffer, get the whole name.
TEST_F(Vst2DispatcherTest, FullNamesWhereTheHostMakesRoom)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    for (const ParamTexts& row : kStartTexts) {
        SCOPED_TRACE(row.name);
        Steinberg::Vst::Vst2Abi::ParameterProperties properties;
        std::memset(&properties, 'x', sizeof properties);
        ASSERT_EQ(effect->dispatch(Steinberg::Vst::Vst2Abi::kEffGetParameterProperties, row.index, 0, &properties),
                  1);
        EXPECT_STREQ(properties.label, row.name);
        EXPECT_LT(std::strlen(properties.shortLabel), sizeof properties.shortLabel);
        EXPECT_EQ(std::string(row.name).compare(0, std::strlen(properties.shortLabel), properties.shortLabel), 0);
        EXPECT_EQ(properties.flags, 0);
    }
    EXPECT_EQ(effect->dispatch(Steinberg::Vst::Vst2Abi::kEffGetParameterProperties, kTrumblexParams), 0);

    struct Host {
        const char* product;
        bool fullNames;
    };
    const Host hosts[] = {{"REAPER", true}, {"reaper", false}, {"Some Host", false}, {"", false}};
    for (const Host& h : hosts) {
        SCOPED_TRACE(h.product);
        host::vst2_set_product_string(h.product);
        std::unique_ptr<host::Vst2Effect> hosted = makeEffect();
        host::vst2_set_product_string("");
        ASSERT_NE(hosted, nullptr);
        for (const ParamTexts& row : kStartTexts)
            EXPECT_EQ(hosted->text(effGetParamName, row.index), h.fullNames ? row.name : row.name8);
    }
}

TEST_F(Vst2DispatcherTest, DisplayFollowsHostValuesAndTextInput)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    effect->setParameter(kMix, 0.25f);
    EXPECT_EQ(effect->text(effGetParamDisplay, kMix), "0.25");
    char text[] = "0";
    EXPECT_EQ(effect->dispatch(effString2Parameter, kVolume, 0, text), 1);
    EXPECT_FLOAT_EQ(effect->getParameter(kVolume), 0.5f);
    EXPECT_EQ(effect->text(effGetParamDisplay, kVolume), "0");
}

TEST_F(Vst2DispatcherTest, IdentityAndCapabilities)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->text(effGetEffectName), "TRUMBLEX44");
    EXPECT_EQ(effect->text(effGetProductString), "TRUMBLEX44");
    EXPECT_EQ(effect->text(effGetVendorString), "Quillmoth-Audio");
    EXPECT_EQ(effect->dispatch(effGetVendorVersion), 1000);
    EXPECT_EQ(effect->dispatch(effGetVstVersion), 2400);
    EXPECT_EQ(effect->dispatch(effGetPlugCategory), kPlugCategEffect);
    // The release of the start-up settings; 0 and 1 would say "unknown" and "none".
    EXPECT_GT(effect->dispatch(Steinberg::Vst::Vst2Abi::kEffGetTailSize), 1);
    EXPECT_LT(effect->dispatch(Steinberg::Vst::Vst2Abi::kEffGetTailSize), 44100);
    EXPECT_EQ(effect->dispatch(effGetProgramNameIndexed, 0, 0, nullptr), 0);

    struct CanDo {
        const char* text;
        VstIntPtr answer;
    };
    static const CanDo canDos[] = {{"2in2out", 1},           {"plugAsChannelInsert", 1}, {"plugAsSend", 1},
                                   {"receiveVstMidiEvent", -1}, {"sendVstEvents", -1},      {"bypass", 1},
                                   {"1in1out", 0},           {"receiveVstTimeInfo", 0},  {"", 0}};
    for (const CanDo& row : canDos) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(effect->dispatch(effCanDo, 0, 0, const_cast<char*>(row.text)), row.answer);
    }
}

TEST_F(Vst2DispatcherTest, OneStereoPairEachWay)
{
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    for (int opcode : {effGetInputProperties, effGetOutputProperties}) {
        for (int index = 0; index < 2; ++index) {
            t_fstPinProperties pin = {};
            ASSERT_EQ(effect->dispatch(opcode, index, 0, &pin), 1);
            EXPECT_EQ(pin.arrangementType, kSpeakerArrStereo);
            EXPECT_EQ(pin.flags, Steinberg::Vst::Vst2Abi::kPinIsActive | Steinberg::Vst::Vst2Abi::kPinIsStereo);
            EXPECT_NE(pin.label[0], 0);
            EXPECT_EQ(pin.label[sizeof pin.label - 1], 0);
        }
        t_fstPinProperties pin = {};
        EXPECT_EQ(effect->dispatch(opcode, 2, 0, &pin), 0);
        EXPECT_EQ(effect->dispatch(opcode, -1, 0, &pin), 0);
        EXPECT_EQ(effect->dispatch(opcode, 0, 0, nullptr), 0);
    }
}

TEST_F(Vst2DispatcherTest, RequestsItCannotServeAnswerZeroAndChangeNothing)
{
    struct Request {
        const char* what;
        int opcode;
        int index;
        VstIntPtr value;
    };
    static const Request requests[] = {
        {"name of index 9", effGetParamName, 9, 0},
        {"name of index -1", effGetParamName, -1, 0},
        {"label of index 1000", effGetParamLabel, 1000, 0},
        {"display of index 9", effGetParamDisplay, 9, 0},
        {"automation of index 9", effCanBeAutomated, 9, 0},
        {"automation of index -3", effCanBeAutomated, -3, 0},
        {"text to index 9", effString2Parameter, 9, 0},
        {"unknown opcode", 9999, 0, 0},
        {"negative opcode", -5, 0, 0},
        {"midi events", effProcessEvents, 0, 0},
        {"program 7", effGetProgramNameIndexed, 7, 0},
    };
    std::unique_ptr<host::Vst2Effect> effect = makeEffect();
    ASSERT_NE(effect, nullptr);
    for (const Request& request : requests) {
        SCOPED_TRACE(request.what);
        char buffer[64];
        std::memset(buffer, 'x', sizeof buffer);
        EXPECT_EQ(effect->dispatch(request.opcode, request.index, request.value, buffer), 0);
        EXPECT_EQ(buffer[0], 'x');
    }
    // The same with no buffer at all, for every opcode that writes one.
    for (int opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay, effString2Parameter, effGetChunk,
                       effSetChunk, effEditGetRect, effEditOpen, effGetInputProperties, effGetOutputProperties,
                       effGetEffectName, effGetVendorString, effGetProductString, effCanDo, effGetProgramName,
                       effGetProgramNameIndexed}) {
        SCOPED_TRACE(opcode);
        EXPECT_EQ(effect->dispatch(opcode, 0, 0, nullptr), 0);
    }
    // Bad parameter access is ignored.
    const float mix = effect->getParameter(kMix);
    effect->setParameter(-1, 0.5f);
    effect->setParameter(kTrumblexParams, 0.5f);
    effect->setParameter(kMix, std::nanf(""));
    EXPECT_EQ(effect->getParameter(kMix), mix);
    EXPECT_EQ(effect->getParameter(kTrumblexParams), 0.f);
    EXPECT_EQ(effect->getParameter(-1), 0.f);
    effect->setParameter(kMix, 7.f);
    EXPECT_EQ(effect->getParameter(kMix), 1.f);
    // A null effect record reaches nothing.
    EXPECT_EQ(effect->effect()->dispatcher(nullptr, effGetVstVersion, 0, 0, nullptr, 0.f), 0);
    effect->effect()->setParameter(nullptr, 0, 0.f);
    EXPECT_EQ(effect->effect()->getParameter(nullptr, 0), 0.f);
    effect->effect()->processReplacing(nullptr, nullptr, nullptr, 64);
}

} // namespace
} // namespace vst2test
