// The host's side of a block's parameter changes: the lists IAudioProcessor::process
// reads (input) and writes (output). Room is fixed when a list is made, so the
// audio thread fills, reads and empties it without allocating. The owner keeps
// the objects alive, so reference counting does nothing.
#pragma once

#include <array>
#include <vector>

#include <pluginterfaces/vst/ivstparameterchanges.h>

namespace host {

class ParamQueue : public Steinberg::Vst::IParamValueQueue {
public:
    static constexpr Steinberg::int32 kMaxPoints = 64;

    void reset(Steinberg::Vst::ParamID id);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count_; }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    // Kept in offset order; a second point at one offset replaces the first.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id_ = 0;
    Steinberg::int32 count_ = 0;
    std::array<Point, kMaxPoints> points_ = {};
};

class ParamChanges : public Steinberg::Vst::IParameterChanges {
public:
    explicit ParamChanges(Steinberg::int32 queueCount = 64);

    void clear() { used_ = 0; }
    // Adds a point to id's queue, opening the queue; false when there is no room.
    bool add(Steinberg::Vst::ParamID id, Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value);
    ParamQueue* find(Steinberg::Vst::ParamID id);
    // The last point's value of id's queue; false when there is none.
    bool lastValue(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue& value);

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used_; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<ParamQueue> queues_;
    Steinberg::int32 used_ = 0;
};

} // namespace host
