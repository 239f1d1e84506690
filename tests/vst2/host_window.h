// The window a VST 2 host gives the editor, as big as the editor asks.
#pragma once

#include <xcb/xcb.h>

#include "vst2_host.h"

namespace vst2test {

inline xcb_window_t makeHostWindow(xcb_connection_t* connection, host::Vst2Effect& effect)
{
    ERect* rect = nullptr;
    effect.dispatch(effEditGetRect, 0, 0, &rect);
    const uint16_t w = rect ? static_cast<uint16_t>(rect->right - rect->left) : 710;
    const uint16_t h = rect ? static_cast<uint16_t>(rect->bottom - rect->top) : 256;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, w, h, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    return window;
}

inline void* windowHandle(xcb_window_t window)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(window));
}

} // namespace vst2test
