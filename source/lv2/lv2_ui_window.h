// The window of its own for a host that gives no ui:parent: a top-level X
// window the editor embeds in, with the window manager's close button. It
// is the UI's widget, so a host may reparent it into a window of its own;
// the show interface maps it.
#pragma once

#include <cstdint>

typedef struct xcb_connection_t xcb_connection_t;

namespace trumblex44_lv2 {

class Lv2UiWindow {
public:
    ~Lv2UiWindow();

    // Made unmapped; false when no X display answers.
    bool open(const char* title, uint16_t width, uint16_t height);
    void close();
    void map();
    void unmap();
    bool isOpen() const { return window != 0; }
    uint32_t id() const { return window; }
    void resize(uint16_t width, uint16_t height);
    // Drains the window's events; true once the user asked to close it.
    bool closeRequested();

private:
    xcb_connection_t* connection = nullptr;
    uint32_t window = 0;
    uint32_t deleteAtom = 0;
    bool closing = false;
};

} // namespace trumblex44_lv2
