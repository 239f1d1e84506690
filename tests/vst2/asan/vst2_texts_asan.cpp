// Every text request into a heap buffer of exactly the size the standard
// gives it, for every index a host might send, the plug-in built with
// AddressSanitizer: one byte too many fails the run.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "plugin/plug_controller.h"
#include "sdk/vst2_abi.h"
#include "vst2_host.h"

extern "C" AEffect* VSTPluginMain(audioMasterCallback host);

// The editor is not part of this binary.
Steinberg::IPlugView* Steinberg::HelloWorld::PlugController::createEditor()
{
    return nullptr;
}

namespace {

using Steinberg::Vst::Vst2Abi::kEffGetParameterProperties;
using Steinberg::Vst::Vst2Abi::ParameterProperties;

struct TextRequest {
    const char* what;
    int opcode;
    size_t size;
};

// Parameter texts: eight bytes. Names of programs 24, of the effect 32,
// vendor and product 64.
const TextRequest kRequests[] = {
    {"param name", effGetParamName, 8},        {"param label", effGetParamLabel, 8},
    {"param display", effGetParamDisplay, 8},  {"program name", effGetProgramName, 24},
    {"program name indexed", effGetProgramNameIndexed, 24},
    {"effect name", effGetEffectName, 32},     {"vendor", effGetVendorString, 64},
    {"product", effGetProductString, 64},
};

void askEverything(host::Vst2Effect& effect, size_t nameSize)
{
    const int count = effect.effect()->numParams;
    for (int index = -2; index < count + 3; ++index) {
        for (const TextRequest& request : kRequests) {
            SCOPED_TRACE(testing::Message() << request.what << ", index " << index);
            const size_t size = request.opcode == effGetParamName ? nameSize : request.size;
            std::unique_ptr<char[]> buffer(new char[size]);
            std::memset(buffer.get(), 'x', size);
            if (effect.dispatch(request.opcode, index, 0, buffer.get()) != 0 || request.opcode == effGetProgramName)
                EXPECT_LT(strnlen(buffer.get(), size), size) << "terminated";
        }
        std::unique_ptr<ParameterProperties> properties(new ParameterProperties);
        if (effect.dispatch(kEffGetParameterProperties, index, 0, properties.get()) == 1) {
            EXPECT_LT(strnlen(properties->label, sizeof properties->label), sizeof properties->label);
            EXPECT_LT(strnlen(properties->shortLabel, sizeof properties->shortLabel), sizeof properties->shortLabel);
        }
        for (int opcode : {effGetInputProperties, effGetOutputProperties}) {
            std::unique_ptr<t_fstPinProperties> pin(new t_fstPinProperties);
            effect.dispatch(opcode, index, 0, pin.get());
        }
    }
}

TEST(Vst2Texts, EveryTextFitsTheStandardBuffers)
{
    struct Host {
        const char* product;
        size_t nameSize;
    };
    // A host documented to pass larger name buffers gets the size it passes.
    const Host hosts[] = {{"", 8}, {"Some Host", 8}, {"REAPER", 256}};
    for (const Host& h : hosts) {
        SCOPED_TRACE(h.product);
        host::vst2_set_product_string(h.product);
        std::string error;
        std::unique_ptr<host::Vst2Effect> effect = host::Vst2Effect::create(&VSTPluginMain, error);
        host::vst2_set_product_string("");
        ASSERT_NE(effect, nullptr) << error;
        askEverything(*effect, h.nameSize);
        // Values whose display is longest: the ends of every range.
        for (float value : {0.f, 1.f, 0.333333f}) {
            for (int index = 0; index < effect->effect()->numParams; ++index)
                effect->setParameter(index, value);
            askEverything(*effect, h.nameSize);
        }
    }
}

} // namespace
