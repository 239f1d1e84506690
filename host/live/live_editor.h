// The plug-in's editor in a top-level window of its own, served by the host's
// run loop. Closing the window asks the run loop to quit.
#pragma once

#include <xcb/xcb.h>

#include <memory>
#include <string>

#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "editor_host.h"
#include "editor_run_loop.h"

class LiveEditor {
public:
    // Null with error filled when there is no display or no editor.
    static std::unique_ptr<LiveEditor> open(Steinberg::Vst::IEditController* controller, host::EditorRunLoop& loop,
                                            const std::string& title, std::string& error);
    ~LiveEditor();

    LiveEditor(const LiveEditor&) = delete;
    LiveEditor& operator=(const LiveEditor&) = delete;

private:
    LiveEditor() = default;
    void serveWindow();

    host::EditorRunLoop* loop_ = nullptr;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    xcb_atom_t deleteAtom_ = 0;
    Steinberg::IPlugView* view_ = nullptr;
    host::EditorPlugFrame* frame_ = nullptr;
    host::FdCallback* windowEvents_ = nullptr;
    bool attached_ = false;
};
