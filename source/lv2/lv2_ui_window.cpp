#include "lv2/lv2_ui_window.h"

#include <cstdlib>
#include <cstring>

#include <xcb/xcb.h>

namespace trumblex44_lv2 {

namespace {

uint32_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

Lv2UiWindow::~Lv2UiWindow()
{
    close();
}

bool Lv2UiWindow::open(const char* title, uint16_t width, uint16_t height)
{
    if (window)
        return true;
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        connection = nullptr;
        return false;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, width, height, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(std::strlen(title)), title);
    const uint32_t protocols = internAtom(connection, "WM_PROTOCOLS");
    deleteAtom = internAtom(connection, "WM_DELETE_WINDOW");
    if (protocols && deleteAtom)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32, 1, &deleteAtom);
    // The editor embeds from a connection of its own: the window must exist
    // on the server before it is named there.
    xcb_flush(connection);
    closing = false;
    return true;
}

void Lv2UiWindow::map()
{
    if (!window)
        return;
    closing = false;
    xcb_map_window(connection, window);
    xcb_flush(connection);
}

void Lv2UiWindow::unmap()
{
    if (!window)
        return;
    xcb_unmap_window(connection, window);
    xcb_flush(connection);
}

void Lv2UiWindow::close()
{
    if (!connection)
        return;
    if (window)
        xcb_destroy_window(connection, window);
    xcb_flush(connection);
    xcb_disconnect(connection);
    connection = nullptr;
    window = 0;
}

void Lv2UiWindow::resize(uint16_t width, uint16_t height)
{
    if (!window)
        return;
    const uint32_t size[2] = {width, height};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(connection);
}

bool Lv2UiWindow::closeRequested()
{
    if (!connection)
        return false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->data.data32[0] == deleteAtom)
                closing = true;
        }
        std::free(event);
    }
    return closing;
}

} // namespace trumblex44_lv2
