#include "toolkit/x11_input.h"

#include <xcb/xcb.h>

#include <cstdlib>

#include "toolkit/cgeometry.h"

namespace VSTGUI {
namespace X11 {

namespace {
constexpr uint32_t kEscapeKeySym = 0xff1b;
}

int32_t ClickCounter::press(uint8_t button, int x, int y, uint32_t time)
{
    const bool near = std::abs(x - lastX) <= kDoubleClickSlop && std::abs(y - lastY) <= kDoubleClickSlop;
    // The server's clock, so a busy host does not turn two slow clicks into one.
    const bool twice = armed && button == lastButton && near && time - lastTime <= kDoubleClickMs;
    // A third press starts over rather than counting as another double-click.
    armed = !twice;
    lastButton = button;
    lastX = x;
    lastY = y;
    lastTime = time;
    return twice ? kDoubleClick : 0;
}

void InputGrab::grab(xcb_connection_t* c, uint32_t window)
{
    if (active || !c || !window)
        return;
    const uint16_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                          XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW |
                          XCB_EVENT_MASK_LEAVE_WINDOW;
    auto pointer = xcb_grab_pointer(c, 1, window, mask, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                                    XCB_NONE, XCB_CURRENT_TIME);
    auto keyboard = xcb_grab_keyboard(c, 0, window, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    if (auto* r = xcb_grab_pointer_reply(c, pointer, nullptr))
        std::free(r);
    if (auto* r = xcb_grab_keyboard_reply(c, keyboard, nullptr))
        std::free(r);
    active = true;
}

void InputGrab::release(xcb_connection_t* c)
{
    if (!active)
        return;
    active = false;
    if (!c || xcb_connection_has_error(c))
        return;
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
}

bool isEscapeKey(xcb_connection_t* c, uint8_t keycode)
{
    auto* reply = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, keycode, 1), nullptr);
    if (!reply)
        return false;
    bool escape = false;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    for (int i = 0; i < xcb_get_keyboard_mapping_keysyms_length(reply); ++i)
        escape = escape || syms[i] == kEscapeKeySym;
    std::free(reply);
    return escape;
}

} // namespace X11
} // namespace VSTGUI
