// Parameter change lists handed to IAudioProcessor::process, as input (host to
// plug-in) and output (plug-in to host). The capacity is fixed when the list
// is made, so filling and reading a list never allocates. The owner keeps the
// objects alive: reference counting is a formality.
#pragma once

#include <vector>

#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace Steinberg {
namespace Vst {

class ParameterValueQueue : public IParamValueQueue {
public:
    static constexpr int32 kMaxPoints = 64;

    void reset(ParamID id);

    ParamID PLUGIN_API getParameterId() SMTG_OVERRIDE;
    int32 PLUGIN_API getPointCount() SMTG_OVERRIDE;
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) SMTG_OVERRIDE;
    // Points stay sorted by offset; a point at an existing offset replaces it.
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) SMTG_OVERRIDE;

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    struct Point {
        int32 offset;
        ParamValue value;
    };
    ParamID paramId = 0;
    int32 count = 0;
    Point points[kMaxPoints] = {};
};

class ParameterChanges : public IParameterChanges {
public:
    explicit ParameterChanges(int32 queueCount = 64) { setCapacity(queueCount); }

    // Allocates: call outside the audio thread.
    void setCapacity(int32 queueCount);
    // Empties the list for the next block.
    void clear() { used = 0; }
    // Appends a point to the queue of id, making the queue; false when full.
    bool add(ParamID id, int32 sampleOffset, ParamValue value);
    // The queue of id, or null.
    ParameterValueQueue* find(ParamID id);
    // The value of the last point of id's queue; false when there is none.
    bool lastValue(ParamID id, ParamValue& value);

    int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE;
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) SMTG_OVERRIDE;
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) SMTG_OVERRIDE;

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    std::vector<ParameterValueQueue> queues;
    int32 used = 0;
};

} // namespace Vst
} // namespace Steinberg
