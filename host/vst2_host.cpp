#include "vst2_host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace host {

namespace {

std::mutex& hostMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Effects are told apart by their record; the entry call itself has none yet.
std::map<AEffect*, Vst2Effect*>& effects()
{
    static std::map<AEffect*, Vst2Effect*> map;
    return map;
}

VstIntPtr gVersionAnswer = 2400;
int gVersionQueries = 0;
std::string gProductString;

VstIntPtr hostCallback(AEffect* effect, int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    Vst2Effect* target = nullptr;
    {
        std::lock_guard<std::mutex> lock(hostMutex());
        if (opcode == audioMasterVersion) {
            ++gVersionQueries;
            return gVersionAnswer;
        }
        if (opcode == audioMasterGetProductString) {
            // The standard's buffer holds 64 bytes.
            if (!ptr || gProductString.empty())
                return 0;
            std::strncpy(static_cast<char*>(ptr), gProductString.c_str(), 63);
            static_cast<char*>(ptr)[63] = 0;
            return 1;
        }
        auto it = effects().find(effect);
        if (it != effects().end())
            target = it->second;
    }
    switch (opcode) {
    case audioMasterAutomate:
    case audioMasterBeginEdit:
    case audioMasterEndEdit:
        if (target)
            target->record({opcode, index, value, opt});
        return 0;
    case audioMasterSizeWindow:
        if (target)
            target->record({opcode, index, value, opt});
        return 1;
    case audioMasterGetSampleRate:
        return 44100;
    case audioMasterGetBlockSize:
        return 512;
    case audioMasterGetVendorString:
        if (ptr)
            std::strcpy(static_cast<char*>(ptr), "Trumblex44 tests");
        return ptr ? 1 : 0;
    default:
        (void)ptr;
        return 0;
    }
}

} // namespace

std::unique_ptr<Vst2Library> Vst2Library::open(const std::string& path, std::string& error)
{
    std::unique_ptr<Vst2Library> library(new Vst2Library);
    library->handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library->handle_) {
        const char* message = dlerror();
        error = message ? message : "cannot load " + path;
        return nullptr;
    }
    if (!library->entry("VSTPluginMain")) {
        error = path + " exports no VSTPluginMain";
        return nullptr;
    }
    return library;
}

Vst2Library::~Vst2Library()
{
    if (handle_)
        dlclose(handle_);
}

Vst2EntryProc Vst2Library::entry(const char* name) const
{
    return handle_ ? reinterpret_cast<Vst2EntryProc>(dlsym(handle_, name)) : nullptr;
}

AEffect* vst2_call_entry(Vst2EntryProc entry, VstIntPtr hostVersion)
{
    {
        std::lock_guard<std::mutex> lock(hostMutex());
        gVersionAnswer = hostVersion;
    }
    AEffect* effect = entry ? entry(hostCallback) : nullptr;
    std::lock_guard<std::mutex> lock(hostMutex());
    gVersionAnswer = 2400;
    return effect;
}

void vst2_set_product_string(const std::string& product)
{
    std::lock_guard<std::mutex> lock(hostMutex());
    gProductString = product;
}

int vst2_version_queries()
{
    std::lock_guard<std::mutex> lock(hostMutex());
    return gVersionQueries;
}

std::unique_ptr<Vst2Effect> Vst2Effect::create(Vst2EntryProc entry, std::string& error, VstIntPtr hostVersion)
{
    AEffect* effect = vst2_call_entry(entry, hostVersion);
    if (!effect) {
        error = "the entry point gave no effect";
        return nullptr;
    }
    if (effect->magic != kEffectMagic) {
        error = "the effect's magic is wrong";
        return nullptr;
    }
    std::unique_ptr<Vst2Effect> result(new Vst2Effect);
    result->effect_ = effect;
    {
        std::lock_guard<std::mutex> lock(hostMutex());
        effects()[effect] = result.get();
    }
    result->dispatch(effOpen);
    return result;
}

Vst2Effect::~Vst2Effect()
{
    close();
}

void Vst2Effect::close()
{
    if (!effect_)
        return;
    effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.f);
    std::lock_guard<std::mutex> lock(hostMutex());
    effects().erase(effect_);
    effect_ = nullptr;
}

VstIntPtr Vst2Effect::dispatch(int opcode, int index, VstIntPtr value, void* ptr, float opt)
{
    return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

void Vst2Effect::setParameter(int index, float value)
{
    if (effect_)
        effect_->setParameter(effect_, index, value);
}

float Vst2Effect::getParameter(int index)
{
    return effect_ ? effect_->getParameter(effect_, index) : 0.f;
}

void Vst2Effect::resume(float sampleRate, int blockSize)
{
    dispatch(effSetSampleRate, 0, 0, nullptr, sampleRate);
    dispatch(effSetBlockSize, 0, blockSize);
    dispatch(effMainsChanged, 0, 1);
}

void Vst2Effect::suspend()
{
    dispatch(effMainsChanged, 0, 0);
}

void Vst2Effect::process(const std::vector<std::vector<float>>& inputs, std::vector<std::vector<float>>& outputs,
                         int blockSize)
{
    if (!effect_ || inputs.empty() || blockSize <= 0)
        return;
    const size_t length = inputs[0].size();
    outputs.assign(static_cast<size_t>(std::max(effect_->numOutputs, 0)), std::vector<float>(length, 0.f));
    std::vector<float> silence(length, 0.f);
    std::vector<float*> in(static_cast<size_t>(std::max(effect_->numInputs, 0)));
    std::vector<float*> out(outputs.size());
    for (size_t pos = 0; pos < length; pos += static_cast<size_t>(blockSize)) {
        const size_t count = std::min(length - pos, static_cast<size_t>(blockSize));
        for (size_t c = 0; c < in.size(); ++c)
            in[c] = const_cast<float*>(c < inputs.size() ? inputs[c].data() : silence.data()) + pos;
        for (size_t c = 0; c < out.size(); ++c)
            out[c] = outputs[c].data() + pos;
        effect_->processReplacing(effect_, in.data(), out.data(), static_cast<int>(count));
    }
}

std::string Vst2Effect::text(int opcode, int index)
{
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

std::vector<char> Vst2Effect::chunk()
{
    void* data = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, 0, 0, &data);
    if (size <= 0 || !data)
        return {};
    const char* bytes = static_cast<const char*>(data);
    return std::vector<char>(bytes, bytes + size);
}

VstIntPtr Vst2Effect::setChunk(const std::vector<char>& bytes)
{
    return dispatch(effSetChunk, 0, static_cast<VstIntPtr>(bytes.size()), const_cast<char*>(bytes.data()));
}

std::vector<Vst2HostEvent> Vst2Effect::takeEvents()
{
    std::lock_guard<std::mutex> lock(hostMutex());
    std::vector<Vst2HostEvent> taken;
    taken.swap(events_);
    return taken;
}

void Vst2Effect::record(const Vst2HostEvent& event)
{
    std::lock_guard<std::mutex> lock(hostMutex());
    events_.push_back(event);
}

} // namespace host
