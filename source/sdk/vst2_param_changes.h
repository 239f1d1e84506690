// Parameter change lists of fixed capacity, so the audio thread can fill and
// read them without allocating.
#pragma once

#include <vector>

#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace Steinberg {
namespace Vst {

class Vst2ParamQueue : public IParamValueQueue {
public:
    static constexpr int32 kMaxPoints = 16;

    void reset(ParamID id);

    ParamID PLUGIN_API getParameterId() SMTG_OVERRIDE;
    int32 PLUGIN_API getPointCount() SMTG_OVERRIDE;
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) SMTG_OVERRIDE;
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) SMTG_OVERRIDE;

    // Owned by its list: reference counting is a formality.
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

class Vst2ParamChanges : public IParameterChanges {
public:
    // Allocates; call outside the audio thread.
    void setCapacity(int32 queueCount);
    void clear() { used = 0; }

    int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE;
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) SMTG_OVERRIDE;
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) SMTG_OVERRIDE;

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    std::vector<Vst2ParamQueue> queues;
    int32 used = 0;
};

} // namespace Vst
} // namespace Steinberg
