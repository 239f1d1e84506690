/*
 * Implements VST3 parameter change lists of fixed size. ParamChanges holds a vector of ParamQueue
 * slots, sized once, of which the first used_ are live, and each queue keeps up to 64 points in an
 * inline array. addParameterData reuses the queue already open for an id or opens the next free
 * slot. add then inserts a point in sample-offset order. clear and reset only zero counters, so
 * nothing is allocated or freed after construction.
 */
#include "param_changes.h"

namespace host {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// The answer to queryInterface for an object that is only Interface.
template <typename Interface>
tresult answer(Interface* self, const TUID iid, void** obj)
{
    // The base FUnknown id and the interface's own id both return self, with no addRef, because
    // these objects are not reference counted.
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, Interface::iid)) {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace

void ParamQueue::reset(ParamID id)
{
    id_ = id;
    // Points left from the previous use stay in the array but are hidden by the zero count.
    count_ = 0;
}

tresult PLUGIN_API ParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= count_)
        return kResultFalse;
    sampleOffset = points_[static_cast<size_t>(index)].offset;
    value = points_[static_cast<size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API ParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    int32 at = 0;
    // This finds the first point at or after sampleOffset. With offsets 0, 32 and 64 and a new
    // point at 40, the loop stops at index 2.
    while (at < count_ && points_[static_cast<size_t>(at)].offset < sampleOffset)
        ++at;
    if (at < count_ && points_[static_cast<size_t>(at)].offset == sampleOffset) {
        points_[static_cast<size_t>(at)].value = value;
        index = at;
        return kResultOk;
    }
    // The full check comes after the replace case, so a full queue still takes a new value for an
    // offset it already holds.
    if (count_ == kMaxPoints)
        return kResultFalse;
    // Later points move up one place to free slot at.
    for (int32 i = count_; i > at; --i)
        points_[static_cast<size_t>(i)] = points_[static_cast<size_t>(i - 1)];
    points_[static_cast<size_t>(at)] = {sampleOffset, value};
    ++count_;
    index = at;
    return kResultOk;
}

tresult PLUGIN_API ParamQueue::queryInterface(const TUID asked, void** obj)
{
    return answer<IParamValueQueue>(this, asked, obj);
}

// A count of zero or less gives no queues, so every addParameterData returns null.
ParamChanges::ParamChanges(int32 queueCount) : queues_(static_cast<size_t>(queueCount > 0 ? queueCount : 0))
{
}

bool ParamChanges::add(ParamID id, int32 sampleOffset, ParamValue value)
{
    int32 index = 0;
    IParamValueQueue* queue = addParameterData(id, index);
    return queue && queue->addPoint(sampleOffset, value, index) == kResultOk;
}

ParamQueue* ParamChanges::find(ParamID id)
{
    for (int32 i = 0; i < used_; ++i)
        if (queues_[static_cast<size_t>(i)].getParameterId() == id)
            return &queues_[static_cast<size_t>(i)];
    return nullptr;
}

bool ParamChanges::lastValue(ParamID id, ParamValue& value)
{
    ParamQueue* queue = find(id);
    int32 offset = 0;
    return queue && queue->getPointCount() > 0
        && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk;
}

IParamValueQueue* PLUGIN_API ParamChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= used_)
        return nullptr;
    return &queues_[static_cast<size_t>(index)];
}

IParamValueQueue* PLUGIN_API ParamChanges::addParameterData(const ParamID& id, int32& index)
{
    for (int32 i = 0; i < used_; ++i) {
        if (queues_[static_cast<size_t>(i)].getParameterId() == id) {
            index = i;
            return &queues_[static_cast<size_t>(i)];
        }
    }
    // When no slot is left, the caller gets null and the change is dropped.
    if (used_ >= static_cast<int32>(queues_.size()))
        return nullptr;
    queues_[static_cast<size_t>(used_)].reset(id);
    index = used_++;
    return &queues_[static_cast<size_t>(index)];
}

tresult PLUGIN_API ParamChanges::queryInterface(const TUID asked, void** obj)
{
    return answer<IParameterChanges>(this, asked, obj);
}

} // namespace host
