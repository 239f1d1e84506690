#include "host_link.h"

namespace gui_test {

using namespace Steinberg;

namespace {
constexpr int32 kBlock = 256;
}

HostLink::HostLink(GuiHost& h) : gui(h), buffers(2, 2, kBlock)
{
    running = gui.plugin()->start(44100.0, kBlock);
    seenEvents = gui.handler()->events.size();
}

std::vector<ParamPoint> HostLink::automate(const std::vector<ParamPoint>& changes)
{
    for (const auto& c : changes)
        gui.controller()->setParamNormalized(c.first, c.second);
    return runBlock(changes);
}

std::vector<ParamPoint> HostLink::forwardEdits()
{
    std::vector<ParamPoint> changes;
    const auto& events = gui.handler()->events;
    for (; seenEvents < events.size(); ++seenEvents)
        if (events[seenEvents].kind == host::EditEvent::kPerform)
            changes.emplace_back(events[seenEvents].id, events[seenEvents].value);
    return runBlock(changes);
}

std::vector<ParamPoint> HostLink::runBlock(const std::vector<ParamPoint>& changes)
{
    buffers.inputChanges().clear();
    for (const auto& c : changes)
        buffers.inputChanges().add(c.first, 0, c.second);
    Vst::ProcessData& data = buffers.prepare(kBlock);
    gui.plugin()->processor()->process(data);
    buffers.inputChanges().clear();

    std::vector<ParamPoint> out;
    Vst::IParameterChanges* changed = data.outputParameterChanges;
    for (int32 i = 0; i < changed->getParameterCount(); ++i) {
        Vst::IParamValueQueue* queue = changed->getParameterData(i);
        if (!queue || queue->getPointCount() <= 0)
            continue;
        int32 offset = 0;
        Vst::ParamValue value = 0;
        if (queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultOk)
            continue;
        out.emplace_back(queue->getParameterId(), value);
    }
    for (const auto& p : out)
        gui.controller()->setParamNormalized(p.first, p.second);
    seenEvents = gui.handler()->events.size();
    return out;
}

} // namespace gui_test
