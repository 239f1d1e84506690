// A minimal VST 2 host: loads a library, creates effects through its entry
// points and records what each effect reports through the host callback.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

// The VST 2 interface as fst-dev spells it. Its header prints a #warning for
// every constant of unknown origin when it sees a GNU compiler.
#pragma push_macro("__GNUC__")
#undef __GNUC__
#include <pluginterfaces/fst/fst.h>
#pragma pop_macro("__GNUC__")

namespace host {

using Vst2EntryProc = AEffect* (*)(audioMasterCallback);

class Vst2Library {
public:
    // Null with error filled when the library or VSTPluginMain is missing.
    static std::unique_ptr<Vst2Library> open(const std::string& path, std::string& error);
    ~Vst2Library();

    Vst2Library(const Vst2Library&) = delete;
    Vst2Library& operator=(const Vst2Library&) = delete;

    // "VSTPluginMain" or "MAIN"; null when the library does not export it.
    Vst2EntryProc entry(const char* name) const;

private:
    Vst2Library() = default;
    void* handle_ = nullptr;
};

// What an effect told the host: automation, edit gestures, window sizes.
struct Vst2HostEvent {
    int opcode;
    int index;
    VstIntPtr value;
    float opt;
    // The thread the effect called the host on.
    std::thread::id thread = std::this_thread::get_id();
};

// Calls an entry point with the host callback, the host answering
// hostVersion to audioMasterVersion. The effect is not opened.
AEffect* vst2_call_entry(Vst2EntryProc entry, VstIntPtr hostVersion);
// How often any effect or entry asked for the host version.
int vst2_version_queries();
// What the host answers to audioMasterGetProductString from now on; empty
// for no answer.
void vst2_set_product_string(const std::string& product);

class Vst2Effect {
public:
    // Null with error filled when the entry gives no effect or a wrong magic.
    static std::unique_ptr<Vst2Effect> create(Vst2EntryProc entry, std::string& error, VstIntPtr hostVersion = 2400);
    // Closes the effect unless close() already did.
    ~Vst2Effect();

    Vst2Effect(const Vst2Effect&) = delete;
    Vst2Effect& operator=(const Vst2Effect&) = delete;

    AEffect* effect() const { return effect_; }
    VstIntPtr dispatch(int opcode, int index = 0, VstIntPtr value = 0, void* ptr = nullptr, float opt = 0.f);
    void setParameter(int index, float value);
    float getParameter(int index);
    // Sample rate, block size, then mains on.
    void resume(float sampleRate, int blockSize);
    void suspend();
    // Runs processReplacing over whole channels in blocks of blockSize.
    void process(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                 int blockSize);
    // A text opcode's answer (effGetParamName, effGetEffectName ...), read
    // from a large, zeroed buffer.
    std::string text(int opcode, int index = 0);
    // The effect's chunk as bytes; empty when it gives none.
    std::vector<char> chunk();
    VstIntPtr setChunk(const std::vector<char>& bytes);
    // Events recorded since the last call.
    std::vector<Vst2HostEvent> takeEvents();
    void close();

    // Called by the host callback.
    void record(const Vst2HostEvent& event);

private:
    Vst2Effect() = default;
    AEffect* effect_ = nullptr;
    std::vector<Vst2HostEvent> events_;
};

} // namespace host
