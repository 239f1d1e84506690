// The X11 side of an open frame: its own xcb connection, a child window of
// the host's window, a back buffer, and the run-loop registrations that
// keep both served. The window measures in device pixels: the frame's size
// times its content scale.
#pragma once

#include <cstdint>
#include <vector>

#include "toolkit/cgeometry.h"
#include "toolkit/x11_input.h"
#include "toolkit/x11_run_loop.h"

typedef struct xcb_connection_t xcb_connection_t;
typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class CFrame;

class X11Window {
public:
    explicit X11Window(CFrame* frame);
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    bool create(uint32_t parent, Steinberg::Linux::IRunLoop* runLoop);
    uint32_t getWindowId() const { return windowId; }

    void handleEvents();
    // Draws the rectangles of the frame (frame coordinates) into the back
    // buffer and copies them to the window.
    void update(const std::vector<CRect>& rects);
    // Takes the frame's size and scale again: resizes window and back buffer.
    void resize();
    // Held while a popup is open.
    void setInputGrab(bool on);

private:
    // Copies a device-pixel area to the window; what lies beyond the editor
    // (a host that enlarged the window) gets the frame's background colour.
    void present(const CRect& r);
    // Device size and scale from the frame; the window is assumed to match.
    void takeFrameSize();
    // Window (device) coordinates to frame coordinates.
    CPoint toFrame(int16_t x, int16_t y) const;
    void onTimer();

    CFrame* frame;
    double scale = 1.0;
    int width = 0;
    int height = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    xcb_connection_t* connection = nullptr;
    uint32_t windowId = 0;
    cairo_surface_t* windowSurface = nullptr;
    cairo_surface_t* backBuffer = nullptr;
    bool backBufferValid = false;
    // Set while handleEvents runs: a host may close the editor from inside
    // an event (through an edit it receives), destroying this object.
    bool* destroyedFlag = nullptr;
    X11::RunLoopRegistration fdRegistration;
    X11::RunLoopRegistration drainTimer;
    X11::ClickCounter clickCounter;
    X11::InputGrab inputGrab;
};

} // namespace VSTGUI
