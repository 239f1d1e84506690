// Reads every point of a block's parameter queues in the order of their
// sample offsets, up to a limit at a time, so the processor can apply them
// engine block by engine block. Fixed capacity: it never allocates. Header
// only, so every build of the processor has it.
#pragma once

#include <cmath>

#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace Steinberg {
namespace HelloWorld {

class AutomationCursor {
public:
    struct Point {
        int32 id;
        int32 offset;
        double value;
    };

    // Takes the queues of the ids below paramCount; every point of the two
    // ordered ids counts (a preset change between two values of another
    // parameter sees the first one). changes may be null.
    void open(Vst::IParameterChanges* changes, int32 paramCount, int32 orderedId, int32 otherOrderedId);

    // The next point whose offset is below limit; false when none is left.
    // A point followed below limit by a later point of its own queue is
    // passed over, unless an ordered point comes between them.
    bool next(int32 limit, Point& point);

private:
    struct Queue {
        Vst::IParamValueQueue* queue;
        int32 id;
        int32 index;  // of the point held in offset and value
        int32 count;
        int32 offset;
        double value;
        bool ordered;
    };

    // Moves to the queue's next readable point with a finite value.
    static void advance(Queue& q);
    static bool pending(const Queue& q, int32 limit) { return q.index < q.count && q.offset < limit; }
    bool orderedPointBy(int32 limit, int32 offset) const;

    static constexpr int32 kCapacity = 128;
    Queue queues[kCapacity] = {};
    int32 queueCount = 0;
};

inline void AutomationCursor::open(Vst::IParameterChanges* changes, int32 paramCount, int32 orderedId,
                                   int32 otherOrderedId)
{
    queueCount = 0;
    if (!changes)
        return;
    const int32 total = changes->getParameterCount();
    for (int32 i = 0; i < total && queueCount < kCapacity; ++i) {
        Vst::IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue)
            continue;
        const Vst::ParamID id = queue->getParameterId();
        if (id >= static_cast<Vst::ParamID>(paramCount))
            continue;
        Queue& q = queues[queueCount];
        q.queue = queue;
        q.id = static_cast<int32>(id);
        q.index = -1;
        q.count = queue->getPointCount();
        q.offset = 0;
        q.value = 0.0;
        q.ordered = q.id == orderedId || q.id == otherOrderedId;
        advance(q);
        if (q.index < q.count)
            ++queueCount;
    }
}

inline void AutomationCursor::advance(Queue& q)
{
    while (++q.index < q.count) {
        int32 offset = 0;
        Vst::ParamValue value = 0.0;
        if (q.queue->getPoint(q.index, offset, value) != kResultTrue || !std::isfinite(value))
            continue;
        // Offsets never run backwards within a queue, whatever the host sends.
        if (offset > q.offset)
            q.offset = offset;
        q.value = value;
        return;
    }
}

inline bool AutomationCursor::orderedPointBy(int32 limit, int32 offset) const
{
    for (int32 i = 0; i < queueCount; ++i)
        if (queues[i].ordered && pending(queues[i], limit) && queues[i].offset <= offset)
            return true;
    return false;
}

inline bool AutomationCursor::next(int32 limit, Point& point)
{
    for (;;) {
        Queue* first = nullptr;
        for (int32 i = 0; i < queueCount; ++i)
            if (pending(queues[i], limit) && (!first || queues[i].offset < first->offset))
                first = &queues[i];
        if (!first)
            return false;
        point = {first->id, first->offset, first->value};
        advance(*first);
        if (first->ordered || !pending(*first, limit) || orderedPointBy(limit, first->offset))
            return true;
    }
}

} // namespace HelloWorld
} // namespace Steinberg
