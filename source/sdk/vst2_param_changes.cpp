#include "sdk/vst2_param_changes.h"

namespace Steinberg {
namespace Vst {

void Vst2ParamQueue::reset(ParamID id)
{
    paramId = id;
    count = 0;
}

ParamID PLUGIN_API Vst2ParamQueue::getParameterId()
{
    return paramId;
}

int32 PLUGIN_API Vst2ParamQueue::getPointCount()
{
    return count;
}

tresult PLUGIN_API Vst2ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count)
        return kResultFalse;
    sampleOffset = points[index].offset;
    value = points[index].value;
    return kResultTrue;
}

tresult PLUGIN_API Vst2ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // Points stay sorted by offset; a second point at the same offset replaces the first.
    int32 at = 0;
    while (at < count && points[at].offset < sampleOffset)
        ++at;
    if (at < count && points[at].offset == sampleOffset) {
        points[at].value = value;
        index = at;
        return kResultTrue;
    }
    if (count == kMaxPoints)
        return kResultFalse;
    for (int32 i = count; i > at; --i)
        points[i] = points[i - 1];
    points[at] = {sampleOffset, value};
    ++count;
    index = at;
    return kResultTrue;
}

tresult PLUGIN_API Vst2ParamQueue::queryInterface(const TUID _iid, void** obj)
{
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(_iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

void Vst2ParamChanges::setCapacity(int32 queueCount)
{
    queues.resize(queueCount > 0 ? static_cast<size_t>(queueCount) : 0);
    used = 0;
}

int32 PLUGIN_API Vst2ParamChanges::getParameterCount()
{
    return used;
}

IParamValueQueue* PLUGIN_API Vst2ParamChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= used)
        return nullptr;
    return &queues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API Vst2ParamChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < used; ++i) {
        if (queues[static_cast<size_t>(i)].getParameterId() == id) {
            index = i;
            return &queues[static_cast<size_t>(i)];
        }
    }
    if (used >= static_cast<int32>(queues.size()))
        return nullptr;
    Vst2ParamQueue& queue = queues[static_cast<size_t>(used)];
    queue.reset(id);
    index = used++;
    return &queue;
}

tresult PLUGIN_API Vst2ParamChanges::queryInterface(const TUID _iid, void** obj)
{
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(_iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Vst
} // namespace Steinberg
