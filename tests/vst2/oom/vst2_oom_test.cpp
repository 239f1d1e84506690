// Memory running out anywhere in a VST 2 host's session: VSTPluginMain
// gives an effect or null, every dispatcher call answers, no exception
// reaches the host, and closing the effect leaves nothing behind.
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "sdk/vst2_abi.h"
#include "support/allocation_interposer.h"

namespace {

constexpr int kMaxSweep = 20000;

// A host that allocates nothing: it knows its version and nothing else.
VstIntPtr quietHost(AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

using Entry = AEffect* (*)(audioMasterCallback);

// One host session: create, set up, process, save and load, ask for texts,
// close. True when every step did what it does with memory to spare.
bool session(Entry entry)
{
    AEffect* effect = entry(quietHost);
    if (!effect)
        return false;
    bool whole = true;
    auto dispatch = [effect](int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    };
    dispatch(effOpen);
    dispatch(effSetSampleRate, 0, 0, nullptr, 48000.f);
    whole = dispatch(effSetBlockSize, 0, 256) == 0 && whole;
    dispatch(effMainsChanged, 0, 1);
    effect->setParameter(effect, 6, 1.f / 3.f);
    static float in[2][256];
    static float out[2][256];
    float* ins[2] = {in[0], in[1]};
    float* outs[2] = {out[0], out[1]};
    effect->processReplacing(effect, ins, outs, 256);
    char text[256] = {};
    whole = dispatch(effGetParamDisplay, 0, 0, text) == 1 && whole;
    whole = dispatch(effGetParamName, 1, 0, text) == 1 && whole;
    whole = dispatch(effString2Parameter, 0, 0, const_cast<char*>("0.5")) == 1 && whole;
    void* chunk = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, 0, 0, &chunk);
    whole = size > 0 && whole;
    static char copy[4096];
    if (size > 0 && size <= static_cast<VstIntPtr>(sizeof copy)) {
        std::memcpy(copy, chunk, static_cast<size_t>(size));
        whole = dispatch(effSetChunk, 0, size, copy) == 1 && whole;
    }
    // The editor's view is made for its size (without a display here).
    ERect* rect = nullptr;
    whole = dispatch(effEditGetRect, 0, 0, &rect) == 1 && rect && whole;
    dispatch(effMainsChanged, 0, 0);
    dispatch(effClose);
    return whole;
}

TEST(Vst2OutOfMemory, EverySessionStepAnswersAndClosingFreesEverything)
{
    unsetenv("DISPLAY");
    void* library = dlopen(TRUMBLEX44_VST2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry>(dlsym(library, "VSTPluginMain"));
    ASSERT_NE(entry, nullptr);
    // Process-wide state (registries, the factory) is built once first.
    ASSERT_TRUE(session(entry));

    int failFrom = 0;
    int refused = 0;
    int faulty = 0;
    for (; failFrom < kMaxSweep; ++failFrom) {
        resetAllocationCount();
        failAllocationsFrom(failFrom);
        countAllocations(true);
        bool whole = false;
        bool escaped = false;
        try {
            whole = session(entry);
        } catch (...) {
            escaped = true;
        }
        countAllocations(false);
        failAllocationsFrom(-1);
        const int left = liveAllocationCount();
        if (escaped || left != 0) {
            if (++faulty <= 10)
                ADD_FAILURE() << "allocation " << failFrom << " failed: "
                              << (escaped ? "an exception reached the host; " : "") << left << " blocks left behind";
        }
        if (failedAllocationCount() == 0) {
            EXPECT_TRUE(whole);
            break;
        }
        if (!whole)
            ++refused;
    }
    std::printf("%d sessions met a failed allocation: %d refused a step, %d faulty\n", failFrom, refused, faulty);
    EXPECT_EQ(faulty, 0);
    EXPECT_GT(failFrom, 50) << "the sweep reached the plug-in";
    EXPECT_LT(failFrom, kMaxSweep) << "the session never completed";
    dlclose(library);
}

} // namespace
