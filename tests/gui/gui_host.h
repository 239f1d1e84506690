// A test host for the editor: the bundle's controller, a run loop, a plug
// frame, a top-level X window, and helpers for real clicks and pictures.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include <cairo.h>
#include <xcb/xcb.h>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "editor_host.h"
#include "editor_run_loop.h"
#include "plugin_loader.h"
#include "trumblex44/ieditorinspection.h"

namespace gui_test {

// Starts xdotool with the arguments; -1 when it cannot be started.
pid_t startXdotool(const std::vector<std::string>& args);

class GuiHost {
public:
    // Loads the bundle and prepares controller, handler, run loop and frame.
    bool setUp(std::string& error);
    ~GuiHost();

    Steinberg::Vst::IEditController* controller() const { return instance->controller(); }
    host::PluginInstance* plugin() const { return instance.get(); }
    host::EditorRunLoop* loop() const { return runLoop; }
    host::EditorPlugFrame* frame() const { return plugFrame; }
    host::RecordingComponentHandler* handler() const { return componentHandler; }
    xcb_connection_t* connection() const { return conn; }

    // A new top-level window of the given size at the screen's origin.
    xcb_window_t createWindow(int width, int height);
    void destroyWindow(xcb_window_t window);
    // Width and height of any window; 0 x 0 when it does not exist.
    std::pair<int, int> windowSize(xcb_window_t window);
    // Sets (or with an empty text deletes) the X resources of the root window.
    void setResources(const std::string& text);
    Steinberg::IPlugView* createView();
    Steinberg::tresult attach(Steinberg::IPlugView* view, xcb_window_t window);
    VSTGUI::IEditorInspection* inspect(Steinberg::IPlugView* view);
    // The frame's children, one "class left top right bottom" line each.
    std::vector<std::string> describeFrame(Steinberg::IPlugView* view);

    // Runs xdotool with the arguments while serving the run loop; true when it succeeded.
    bool xdotool(const std::vector<std::string>& args);
    void click(int x, int y);
    // True when the X pointer stands at the screen position.
    bool pointerAt(int x, int y);
    void drag(int x0, int y0, int x1, int y1);

    // The window's pixels as an RGB24 image (caller destroys).
    cairo_surface_t* grabWindow(xcb_window_t window);
    std::string artefactPath(const std::string& name) const;

    std::vector<host::EditEvent> eventsFor(Steinberg::Vst::ParamID id, bool withDirty = false) const;
    int dirtyCount() const;

private:
    std::unique_ptr<host::PluginModule> module;
    std::unique_ptr<host::PluginInstance> instance;
    host::RecordingComponentHandler* componentHandler = nullptr;
    host::EditorRunLoop* runLoop = nullptr;
    host::EditorPlugFrame* plugFrame = nullptr;
    xcb_connection_t* conn = nullptr;
    xcb_screen_t* screen = nullptr;
    std::vector<xcb_window_t> windows;
};

} // namespace gui_test
