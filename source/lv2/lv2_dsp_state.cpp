// The LV2 state: the component state the VST 3 face stores, values and
// preset slots, as one chunk, so a state moves between the faces.
#include "lv2/lv2_dsp.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <public.sdk/source/common/memorystream.h>

using namespace Steinberg;

namespace trumblex44_lv2 {

LV2_State_Status Lv2Dsp::save(LV2_State_Store_Function store, LV2_State_Handle handle)
{
    if (!map || !store)
        return LV2_STATE_ERR_NO_FEATURE;
    try {
        MemoryStream stream;
        if (component->getState(&stream) != kResultOk || static_cast<size_t>(stream.getSize()) != stateSize)
            return LV2_STATE_ERR_UNKNOWN;
        return store(handle, urids.stateKey, stream.getData(), stateSize, urids.chunk,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status Lv2Dsp::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle)
{
    if (!map || !retrieve)
        return LV2_STATE_ERR_NO_FEATURE;
    size_t size = 0;
    uint32_t type = 0;
    uint32_t flags = 0;
    const void* data = retrieve(handle, urids.stateKey, &size, &type, &flags);
    // Another plug-in's state, or one cut short or grown, changes nothing.
    if (!data)
        return LV2_STATE_ERR_NO_PROPERTY;
    if (type != urids.chunk || size != stateSize)
        return LV2_STATE_ERR_BAD_TYPE;
    try {
        MemoryStream stream(const_cast<void*>(data), static_cast<TSize>(size));
        if (component->setState(&stream) != kResultOk)
            return LV2_STATE_ERR_UNKNOWN;
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
    // The slots as the processor takes them: out-of-range values clamped,
    // non-finite ones left as they were.
    const auto* bytes = static_cast<const char*>(data) + static_cast<size_t>(paramCount) * sizeof(float);
    for (size_t k = 0; k < slots.size(); ++k) {
        float v = 0;
        std::memcpy(&v, bytes + k * sizeof(float), sizeof v);
        if (std::isfinite(v))
            slots[k] = std::min(1.0f, std::max(0.0f, v));
    }
    slotsChanged = true;
    resend = true;
    return LV2_STATE_SUCCESS;
}

} // namespace trumblex44_lv2
