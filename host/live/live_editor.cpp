#include "live_editor.h"

#include <cstdlib>
#include <cstring>

using namespace Steinberg;

namespace {

xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

std::unique_ptr<LiveEditor> LiveEditor::open(Vst::IEditController* controller, host::EditorRunLoop& loop,
                                             const std::string& title, std::string& error)
{
    std::unique_ptr<LiveEditor> editor(new LiveEditor());
    editor->loop_ = &loop;
    int screenNumber = 0;
    editor->connection_ = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(editor->connection_)) {
        error = "cannot open the X display for the editor";
        return nullptr;
    }
    editor->view_ = controller->createView(Vst::ViewType::kEditor);
    if (!editor->view_) {
        error = "the plug-in has no editor";
        return nullptr;
    }
    ViewRect size;
    editor->view_->getSize(&size);

    auto screens = xcb_setup_roots_iterator(xcb_get_setup(editor->connection_));
    for (int i = 0; i < screenNumber && screens.rem > 1; ++i)
        xcb_screen_next(&screens);
    const xcb_screen_t* screen = screens.data;
    xcb_connection_t* connection = editor->connection_;
    editor->window_ = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, editor->window_, screen->root, 0, 0,
                      static_cast<uint16_t>(size.getWidth()), static_cast<uint16_t>(size.getHeight()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                      values);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, editor->window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(title.size()), title.c_str());
    const xcb_atom_t protocols = intern(connection, "WM_PROTOCOLS");
    editor->deleteAtom_ = intern(connection, "WM_DELETE_WINDOW");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, editor->window_, protocols, XCB_ATOM_ATOM, 32, 1,
                        &editor->deleteAtom_);
    xcb_map_window(connection, editor->window_);
    xcb_flush(connection);

    LiveEditor* self = editor.get();
    editor->windowEvents_ = new host::FdCallback([self] { self->serveWindow(); });
    loop.registerEventHandler(editor->windowEvents_, xcb_get_file_descriptor(connection));
    editor->frame_ = new host::EditorPlugFrame(&loop);
    editor->view_->setFrame(editor->frame_);
    if (editor->view_->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(editor->window_)),
                                kPlatformTypeX11EmbedWindowID)
        != kResultOk) {
        error = "the editor could not be opened";
        return nullptr;
    }
    editor->attached_ = true;
    return editor;
}

LiveEditor::~LiveEditor()
{
    if (view_) {
        if (attached_)
            view_->removed();
        view_->setFrame(nullptr);
        view_->release();
    }
    if (windowEvents_) {
        loop_->unregisterEventHandler(windowEvents_);
        windowEvents_->release();
    }
    if (frame_)
        frame_->release();
    if (connection_) {
        if (window_)
            xcb_destroy_window(connection_, window_);
        xcb_disconnect(connection_);
    }
}

void LiveEditor::serveWindow()
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->data.data32[0] == deleteAtom_)
                loop_->quit();
        } else if (type == XCB_DESTROY_NOTIFY
                   && reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == window_) {
            // Another client destroyed the window: end as if it had been closed.
            window_ = 0;
            loop_->quit();
        }
        std::free(event);
    }
    // A broken connection (the X server went away) ends the program like a close.
    if (xcb_connection_has_error(connection_))
        loop_->quit();
}
