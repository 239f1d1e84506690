#include "param_changes.h"

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

void ParamValueQueue::reset(ParamID id)
{
    id_ = id;
    count_ = 0;
}

ParamID PLUGIN_API ParamValueQueue::getParameterId()
{
    return id_;
}

int32 PLUGIN_API ParamValueQueue::getPointCount()
{
    return count_;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count_)
        return kResultFalse;
    sampleOffset = points_[index].offset;
    value = points_[index].value;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // Points stay sorted by offset; a point at an existing offset replaces it.
    int32 at = 0;
    while (at < count_ && points_[at].offset < sampleOffset)
        ++at;
    if (at < count_ && points_[at].offset == sampleOffset) {
        points_[at].value = value;
        index = at;
        return kResultTrue;
    }
    if (count_ == kMaxPoints)
        return kResultFalse;
    for (int32 i = count_; i > at; --i)
        points_[i] = points_[i - 1];
    points_[at] = {sampleOffset, value};
    ++count_;
    index = at;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID queried, void** obj)
{
    QUERY_INTERFACE(queried, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(queried, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

bool ParameterChanges::add(ParamID id, int32 sampleOffset, ParamValue value)
{
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    return queue && queue->addPoint(sampleOffset, value, index) == kResultTrue;
}

ParamValueQueue* ParameterChanges::find(ParamID id)
{
    for (int32 i = 0; i < count_; ++i)
        if (queues_[i].getParameterId() == id)
            return &queues_[i];
    return nullptr;
}

bool ParameterChanges::lastValue(ParamID id, ParamValue& value)
{
    ParamValueQueue* queue = find(id);
    int32 offset = 0;
    return queue && queue->getPointCount() > 0
        && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultTrue;
}

int32 PLUGIN_API ParameterChanges::getParameterCount()
{
    return count_;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= count_)
        return nullptr;
    return &queues_[index];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < count_; ++i) {
        if (queues_[i].getParameterId() == id) {
            index = i;
            return &queues_[i];
        }
    }
    if (count_ == kMaxQueues)
        return nullptr;
    queues_[count_].reset(id);
    index = count_;
    return &queues_[count_++];
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID queried, void** obj)
{
    QUERY_INTERFACE(queried, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(queried, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace host
