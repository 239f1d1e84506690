#include "toolkit/x11_window.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

#include "toolkit/cframe.h"

namespace VSTGUI {

namespace {
xcb_visualtype_t* findVisual(const xcb_screen_t* screen, xcb_visualid_t id)
{
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == id)
                return v.data;
        }
    }
    return nullptr;
}

int32_t buttonsFromState(uint16_t state)
{
    int32_t b = 0;
    if (state & XCB_BUTTON_MASK_1)
        b |= kLButton;
    if (state & XCB_BUTTON_MASK_2)
        b |= kMButton;
    if (state & XCB_BUTTON_MASK_3)
        b |= kRButton;
    if (state & XCB_MOD_MASK_SHIFT)
        b |= kShift;
    if (state & XCB_MOD_MASK_CONTROL)
        b |= kControl;
    if (state & XCB_MOD_MASK_1)
        b |= kAlt;
    return b;
}

int32_t buttonFromDetail(uint8_t detail)
{
    switch (detail) {
    case 1: return kLButton;
    case 2: return kMButton;
    case 3: return kRButton;
    default: return 0;
    }
}

// The state of a press or release event tells the buttons held before it.
int32_t modifiersOnly(uint16_t state) { return buttonsFromState(state) & (kShift | kControl | kAlt); }
} // namespace

X11Window::X11Window(CFrame* f) : frame(f) { takeFrameSize(); }

void X11Window::takeFrameSize()
{
    scale = frame->getScaleFactor();
    const CRect device = frame->toDevicePixels(CRect(0, 0, frame->getWidth(), frame->getHeight()));
    width = static_cast<int>(device.getWidth());
    height = static_cast<int>(device.getHeight());
    windowWidth = width;
    windowHeight = height;
}

X11Window::~X11Window()
{
    if (destroyedFlag)
        *destroyedFlag = true;
    fdRegistration.stop();
    drainTimer.stop();
    inputGrab.release(connection);
    if (windowSurface) {
        // cairo keeps one device per connection address until it is
        // finished; a later connection at the same address would get this
        // stale one.
        cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(windowSurface));
        cairo_surface_finish(windowSurface);
        cairo_surface_destroy(windowSurface);
        if (device) {
            cairo_device_finish(device);
            cairo_device_destroy(device);
        }
    }
    if (backBuffer)
        cairo_surface_destroy(backBuffer);
    if (connection) {
        // The host may already have destroyed our window with its parent;
        // the error that follows arrives on this connection and dies with it.
        if (windowId && !xcb_connection_has_error(connection)) {
            xcb_destroy_window(connection, windowId);
            xcb_flush(connection);
        }
        xcb_disconnect(connection);
    }
}

bool X11Window::create(uint32_t parent, Steinberg::Linux::IRunLoop* runLoop)
{
    if (!runLoop || width <= 0 || height <= 0)
        return false;
    int screenNumber = 0;
    connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection))
        return false;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    if (!screen)
        return false;
    xcb_visualtype_t* visual = findVisual(screen, screen->root_visual);
    if (!visual)
        return false;

    windowId = xcb_generate_id(connection);
    const uint32_t mask = XCB_CW_BACK_PIXMAP | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP;
    const uint32_t values[] = {
        XCB_BACK_PIXMAP_NONE, 0,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW |
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_FOCUS_CHANGE,
        screen->default_colormap};
    xcb_void_cookie_t cookie =
        xcb_create_window_checked(connection, screen->root_depth, windowId, parent, 0, 0,
                                  static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, mask, values);
    if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
        free(error);
        windowId = 0;
        return false;
    }
    windowSurface = cairo_xcb_surface_create(connection, windowId, visual, width, height);
    backBuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(windowSurface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_status(backBuffer) != CAIRO_STATUS_SUCCESS)
        return false;

    xcb_map_window(connection, windowId);
    xcb_flush(connection);

    // Some hosts never report the descriptor as readable: a short timer
    // drains the connection as well.
    if (!fdRegistration.startFd(runLoop, xcb_get_file_descriptor(connection), [this] { handleEvents(); }))
        return false;
    if (!drainTimer.startTimer(runLoop, 16, [this] { onTimer(); }))
        return false;
    return true;
}

void X11Window::onTimer() { handleEvents(); }

void X11Window::handleEvents()
{
    if (!connection || xcb_connection_has_error(connection))
        return;
    bool destroyed = false;
    destroyedFlag = &destroyed;
    CFrame* owner = frame;
    owner->remember();
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        const uint8_t type = event->response_type & 0x7f;
        switch (type) {
        case XCB_EXPOSE: {
            auto* e = reinterpret_cast<xcb_expose_event_t*>(event);
            const CRect r(e->x, e->y, e->x + e->width, e->y + e->height);
            if (backBufferValid)
                present(r);
            else
                frame->invalidRect(CRect(r.left / scale, r.top / scale, r.right / scale, r.bottom / scale));
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            // A host that resizes our window: the surface follows, and the
            // exposures that come with it paint the new area.
            auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
            if (e->window == windowId && windowSurface && (e->width != windowWidth || e->height != windowHeight)) {
                windowWidth = e->width;
                windowHeight = e->height;
                cairo_xcb_surface_set_size(windowSurface, windowWidth, windowHeight);
            }
            break;
        }
        case XCB_BUTTON_PRESS: {
            auto* e = reinterpret_cast<xcb_button_press_event_t*>(event);
            if (e->detail == 4 || e->detail == 5) {
                frame->dispatchMouseWheel(toFrame(e->event_x, e->event_y), e->detail == 4 ? 1.f : -1.f,
                                          CButtonState(modifiersOnly(e->state)));
                break;
            }
            if (int32_t b = buttonFromDetail(e->detail)) {
                b |= clickCounter.press(e->detail, e->event_x, e->event_y, e->time);
                frame->dispatchMouseDown(toFrame(e->event_x, e->event_y), CButtonState(b | modifiersOnly(e->state)));
            }
            break;
        }
        case XCB_BUTTON_RELEASE: {
            auto* e = reinterpret_cast<xcb_button_release_event_t*>(event);
            if (int32_t b = buttonFromDetail(e->detail))
                frame->dispatchMouseUp(toFrame(e->event_x, e->event_y), CButtonState(b | modifiersOnly(e->state)));
            break;
        }
        case XCB_MOTION_NOTIFY: {
            auto* e = reinterpret_cast<xcb_motion_notify_event_t*>(event);
            frame->dispatchMouseMoved(toFrame(e->event_x, e->event_y), CButtonState(buttonsFromState(e->state)));
            break;
        }
        case XCB_LEAVE_NOTIFY:
            // A grab taken or ended elsewhere: a popup no longer holds the pointer.
            if (inputGrab.isActive() && reinterpret_cast<xcb_leave_notify_event_t*>(event)->mode != XCB_NOTIFY_MODE_NORMAL)
                frame->dispatchFocusLost();
            frame->dispatchMouseExited();
            break;
        case XCB_KEY_PRESS: {
            auto* e = reinterpret_cast<xcb_key_press_event_t*>(event);
            if (inputGrab.isActive() && X11::isEscapeKey(connection, e->detail)) {
                VstKeyCode key;
                key.virt = VKEY_ESCAPE;
                frame->dispatchKeyDown(key);
            }
            break;
        }
        case XCB_FOCUS_OUT: {
            // While a popup holds the keyboard: focus taken elsewhere, or the
            // grab ended without us (the window was hidden). The end of our own
            // grab arrives after the popup closed, when nothing is held.
            auto* e = reinterpret_cast<xcb_focus_out_event_t*>(event);
            if (inputGrab.isActive() && e->detail != XCB_NOTIFY_DETAIL_POINTER &&
                e->detail != XCB_NOTIFY_DETAIL_INFERIOR)
                frame->dispatchFocusLost();
            break;
        }
        default:
            break;
        }
        free(event);
        if (destroyed) {
            owner->forget();
            return;
        }
    }
    destroyedFlag = nullptr;
    frame->updateWindow();
    owner->forget();
}

CPoint X11Window::toFrame(int16_t x, int16_t y) const { return CPoint(x / scale, y / scale); }

void X11Window::update(const std::vector<CRect>& rects)
{
    if (!backBuffer)
        return;
    if (!backBufferValid) {
        // The first drawing fills the whole buffer and window whatever was asked.
        backBufferValid = true;
        frame->drawInto(backBuffer, {CRect(0, 0, frame->getWidth(), frame->getHeight())});
        present(CRect(0, 0, std::max(width, windowWidth), std::max(height, windowHeight)));
    } else {
        frame->drawInto(backBuffer, rects);
        for (const CRect& r : rects)
            present(frame->toDevicePixels(r));
    }
    if (connection)
        xcb_flush(connection);
}

void X11Window::resize()
{
    takeFrameSize();
    if (backBuffer)
        cairo_surface_destroy(backBuffer);
    backBuffer = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    backBufferValid = false;
    if (!connection || !windowId || !windowSurface || xcb_connection_has_error(connection))
        return;
    const uint32_t values[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(connection, windowId, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    cairo_xcb_surface_set_size(windowSurface, width, height);
    xcb_flush(connection);
    frame->invalid();
}

void X11Window::setInputGrab(bool on)
{
    if (!connection || xcb_connection_has_error(connection))
        return;
    if (on)
        inputGrab.grab(connection, windowId);
    else
        inputGrab.release(connection);
}

void X11Window::present(const CRect& area)
{
    if (!windowSurface || !connection || xcb_connection_has_error(connection))
        return;
    CRect r = area;
    r.bound(CRect(0, 0, windowWidth, windowHeight));
    if (r.isEmpty())
        return;
    cairo_t* cr = cairo_create(windowSurface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
    if (r.right > width || r.bottom > height) {
        const CColor& c = frame->getBackgroundColor();
        cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
        cairo_paint(cr);
    }
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, backBuffer, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(windowSurface);
    xcb_flush(connection);
}

} // namespace VSTGUI
