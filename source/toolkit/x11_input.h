// What the editor's window makes of raw X input beyond single events:
// double-clicks from the server's timestamps, and the pointer and keyboard
// grab an open popup holds so that Escape and clicks outside reach it.
#pragma once

#include <cstdint>

typedef struct xcb_connection_t xcb_connection_t;

namespace VSTGUI {
namespace X11 {

class ClickCounter {
public:
    static constexpr uint32_t kDoubleClickMs = 400;
    static constexpr int kDoubleClickSlop = 4;

    // kDoubleClick when this press completes a double-click, else 0.
    int32_t press(uint8_t button, int x, int y, uint32_t time);

private:
    bool armed = false;
    uint8_t lastButton = 0;
    int lastX = 0;
    int lastY = 0;
    uint32_t lastTime = 0;
};

class InputGrab {
public:
    // Grabs the pointer (events still go to our window while over it) and
    // the keyboard; a grab another client holds is left alone.
    void grab(xcb_connection_t* connection, uint32_t window);
    void release(xcb_connection_t* connection);
    bool isActive() const { return active; }

private:
    bool active = false;
};

// True when the key code carries the Escape key sym in the server's map.
bool isEscapeKey(xcb_connection_t* connection, uint8_t keycode);

} // namespace X11
} // namespace VSTGUI
