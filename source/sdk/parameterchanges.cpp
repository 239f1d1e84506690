#include "sdk/parameterchanges.h"

namespace Steinberg {
namespace Vst {

void ParameterValueQueue::reset(ParamID id)
{
    paramId = id;
    count = 0;
}

ParamID PLUGIN_API ParameterValueQueue::getParameterId()
{
    return paramId;
}

int32 PLUGIN_API ParameterValueQueue::getPointCount()
{
    return count;
}

tresult PLUGIN_API ParameterValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count)
        return kResultFalse;
    sampleOffset = points[index].offset;
    value = points[index].value;
    return kResultTrue;
}

tresult PLUGIN_API ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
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

tresult PLUGIN_API ParameterValueQueue::queryInterface(const TUID _iid, void** obj)
{
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(_iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

void ParameterChanges::setCapacity(int32 queueCount)
{
    queues.resize(queueCount > 0 ? static_cast<size_t>(queueCount) : 0);
    used = 0;
}

bool ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value)
{
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    return queue && queue->addPoint(sampleOffset, value, index) == kResultTrue;
}

ParameterValueQueue* ParameterChanges::find(ParamID id)
{
    for (int32 i = 0; i < used; ++i)
        if (queues[static_cast<size_t>(i)].getParameterId() == id)
            return &queues[static_cast<size_t>(i)];
    return nullptr;
}

bool ParameterChanges::lastValue(ParamID id, ParamValue& value)
{
    ParameterValueQueue* queue = find(id);
    int32 offset = 0;
    return queue && queue->getPointCount() > 0
        && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultTrue;
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return used;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= used)
        return nullptr;
    return &queues[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < used; ++i) {
        if (queues[static_cast<size_t>(i)].getParameterId() == id) {
            index = i;
            return &queues[static_cast<size_t>(i)];
        }
    }
    if (used >= static_cast<int32>(queues.size()))
        return nullptr;
    ParameterValueQueue& queue = queues[static_cast<size_t>(used)];
    queue.reset(id);
    index = used++;
    return &queue;
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID _iid, void** obj)
{
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(_iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Vst
} // namespace Steinberg
