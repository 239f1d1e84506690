// The host's part between the bundle's processor and controller: parameter
// changes go into process() as input changes, and the processor's output
// changes come back to the controller, as a host passes them on.
#pragma once

#include <utility>
#include <vector>

#include <pluginterfaces/vst/vsttypes.h>

#include "gui_host.h"
#include "process_data.h"

namespace gui_test {

using ParamPoint = std::pair<Steinberg::Vst::ParamID, double>;

class HostLink {
public:
    // Starts processing on the host's plug-in instance.
    explicit HostLink(GuiHost& gui);
    bool started() const { return running; }

    // Host automation: tells the controller, then the processor in the next
    // block, and hands the processor's answer to the controller.
    std::vector<ParamPoint> automate(const std::vector<ParamPoint>& changes);
    // Passes the edits the editor reported since the last call (performEdit
    // only; the controller has them already) to the processor.
    std::vector<ParamPoint> forwardEdits();

private:
    std::vector<ParamPoint> runBlock(const std::vector<ParamPoint>& changes);

    GuiHost& gui;
    host::ProcessBuffers buffers;
    size_t seenEvents = 0;
    bool running = false;
};

} // namespace gui_test
