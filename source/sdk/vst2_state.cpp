// The chunk: the processor's state with every change made so far, and a
// state load that happens entirely or not at all.
#include "sdk/vst2_wrapper.h"

#include <public.sdk/source/common/memorystream.h>

#include "sdk/vst2_chunk.h"

namespace Steinberg {
namespace Vst {

VstIntPtr Vst2Wrapper::getChunk(void** data)
{
    if (!data)
        return 0;
    // Edits no block has applied yet (suspended, bypassed, before the first
    // block) belong in what the host saves.
    flushChanges();
    IPtr<MemoryStream> componentState = owned(new MemoryStream);
    if (component->getState(componentState) != kResultOk)
        return 0;
    IPtr<MemoryStream> controllerState = owned(new MemoryStream);
    if (controller->getState(controllerState) != kResultOk)
        controllerState = owned(new MemoryStream);
    // The caller reads it after this returns: its own buffer, which only its
    // next request overwrites.
    std::vector<char>& chunk = chunks[std::this_thread::get_id()];
    if (!vst2WriteChunk(componentState->getData(), static_cast<size_t>(componentState->getSize()),
                        controllerState->getData(), static_cast<size_t>(controllerState->getSize()), chunk))
        return 0;
    *data = chunk.data();
    return static_cast<VstIntPtr>(chunk.size());
}

VstIntPtr Vst2Wrapper::setChunk(const void* data, VstIntPtr size)
{
    Vst2ChunkParts parts = {};
    if (!vst2ReadChunk(data, size, componentStateSize, controllerStateSize, parts))
        return 0;
    auto* componentBytes = const_cast<unsigned char*>(parts.component);
    IPtr<MemoryStream> componentState =
        owned(new MemoryStream(componentBytes, static_cast<TSize>(parts.componentSize)));
    {
        // Changes still on their way belong to the state being replaced; no
        // block may apply one of them after the new state.
        Vst2MainGateLock lock(gate);
        if (component->setState(componentState) != kResultOk)
            return 0;
        toProcessor.drain([](int32, float) {});
        values.forgetOwed();
    }
    componentState->seek(0, IBStream::kIBSeekSet, nullptr);
    controller->setComponentState(componentState);
    if (parts.controllerSize > 0) {
        auto* controllerBytes = const_cast<unsigned char*>(parts.controller);
        IPtr<MemoryStream> controllerState =
            owned(new MemoryStream(controllerBytes, static_cast<TSize>(parts.controllerSize)));
        controller->setState(controllerState);
    }
    for (int32 i = 0; i < values.getSize(); ++i)
        values.store(i, static_cast<float>(controller->getParamNormalized(paramIds[static_cast<size_t>(i)])));
    return 1;
}

} // namespace Vst
} // namespace Steinberg
