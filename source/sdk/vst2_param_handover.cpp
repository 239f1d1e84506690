// Parameter values between the host's threads, the editor, the processor and
// the controller: see the header on threads.
#include "sdk/vst2_wrapper.h"

#include <algorithm>
#include <cmath>

namespace Steinberg {
namespace Vst {

// Any thread, the audio thread included.
void Vst2Wrapper::setParameter(int index, float value)
{
    if (!validIndex(index) || std::isnan(value))
        return;
    value = std::min(1.f, std::max(0.f, value));
    // Posted first, so that a block ending meanwhile sees it waiting.
    toProcessor.post(index, value);
    values.fromHost(index, value);
    applyChangesWhileIdle();
}

// Any thread, the audio thread included.
VstIntPtr Vst2Wrapper::setBypass(bool on)
{
    if (!hasBypass)
        return 0;
    bypassValue.store(on ? 1.f : 0.f, std::memory_order_relaxed);
    bypassOwed.store(true, std::memory_order_release);
    applyChangesWhileIdle();
    return 1;
}

// Any thread, the audio thread included.
float Vst2Wrapper::getParameter(int index)
{
    return validIndex(index) ? values.load(index) : 0.f;
}

bool Vst2Wrapper::ownsController() const
{
    return !editorOpen || std::this_thread::get_id() == editorThread;
}

// Under the controller lock.
void Vst2Wrapper::syncMainThread()
{
    // The host may call the dispatcher again from audioMasterAutomate.
    bool idle = false;
    if (!controller || !ownsController() || !syncing.compare_exchange_strong(idle, true, std::memory_order_acquire))
        return;
    applyChangesWhileIdle();
    for (int32 i = 0; i < values.getSize(); ++i) {
        float value = 0.f;
        if (values.takeForController(i, value))
            controller->setParamNormalized(paramIds[static_cast<size_t>(i)], value);
        if (values.takeForHost(i, value))
            callHost(audioMasterAutomate, i, 0, nullptr, value);
    }
    syncing.store(false, std::memory_order_release);
}

// --- Edits from the editor ----------------------------------------------------

tresult PLUGIN_API Vst2Wrapper::beginEdit(ParamID id)
{
    const int32 index = indexOf(id);
    if (index < 0)
        return kInvalidArgument;
    callHost(audioMasterBeginEdit, index);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::performEdit(ParamID id, ParamValue valueNormalized)
{
    const int32 index = indexOf(id);
    if (index < 0 || std::isnan(valueNormalized))
        return kInvalidArgument;
    const auto value = static_cast<float>(std::min(1.0, std::max(0.0, valueNormalized)));
    toProcessor.post(index, value);
    values.store(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
    // What the edit changes elsewhere (a slot load) is read back at once.
    applyChangesWhileIdle();
    syncMainThread();
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::endEdit(ParamID id)
{
    const int32 index = indexOf(id);
    if (index < 0)
        return kInvalidArgument;
    callHost(audioMasterEndEdit, index);
    return kResultOk;
}

tresult PLUGIN_API Vst2Wrapper::restartComponent(int32 flags)
{
    if ((flags & kLatencyChanged) && processor)
        record.effect.initialDelay = static_cast<t_fstInt32>(processor->getLatencySamples());
    return kResultOk;
}

} // namespace Vst
} // namespace Steinberg
