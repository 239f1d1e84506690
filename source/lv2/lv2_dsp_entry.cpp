// The DSP binary's one entry point. Nothing here reaches X: the filter chain
// runs it inside the sound server.
#include <cstring>

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>

#include "lv2/lv2_dsp.h"
#include "lv2/lv2_uris.h"

using trumblex44_lv2::Lv2Dsp;

namespace {

Lv2Dsp* self(LV2_Handle instance)
{
    // The handle is the Lv2Dsp pointer that create returned.
    return static_cast<Lv2Dsp*>(instance);
}

// A null from create tells the host instantiation failed. The descriptor and bundle path are not
// used.
LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features)
{
    return Lv2Dsp::create(rate, features);
}

void connectPort(LV2_Handle instance, uint32_t port, void* data)
{
    self(instance)->connect(port, data);
}

void activate(LV2_Handle instance)
{
    self(instance)->activate();
}

void run(LV2_Handle instance, uint32_t frames)
{
    self(instance)->run(frames);
}

void deactivate(LV2_Handle instance)
{
    self(instance)->deactivate();
}

void cleanup(LV2_Handle instance)
{
    // The destructor deactivates an instance that is still active, then terminates the component.
    delete self(instance);
}

LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const*)
{
    // The flags and features passed with save and restore are not used.
    return self(instance)->save(store, handle);
}

LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                         uint32_t, const LV2_Feature* const*)
{
    return self(instance)->restore(retrieve, handle);
}

const void* extensionData(const char* uri)
{
    // One static state interface, built on first use, serves every instance.
    static const LV2_State_Interface state = {save, restore};
    // A null URI or any other extension gives null.
    if (uri && std::strcmp(uri, LV2_STATE__interface) == 0)
        return &state;
    return nullptr;
}

// Fields follow LV2_Descriptor's order: URI, instantiate, connect_port, activate, run, deactivate,
// cleanup, extension_data.
const LV2_Descriptor kDescriptor = {
    trumblex44_lv2::kPluginUri, instantiate, connectPort, activate, run, deactivate, cleanup, extensionData,
};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index)
{
    // The binary describes one plug-in, at index 0 only.
    return index == 0 ? &kDescriptor : nullptr;
}
