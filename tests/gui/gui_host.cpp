#include "gui_host.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace gui_test {

using namespace Steinberg;

pid_t startXdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"xdotool"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

bool GuiHost::setUp(std::string& error)
{
    module = host::PluginModule::open(TRUMBLEX44_BUNDLE, error);
    if (!module)
        return false;
    instance = host::PluginInstance::create(*module, error);
    if (!instance)
        return false;
    componentHandler = new host::RecordingComponentHandler();
    instance->controller()->setComponentHandler(componentHandler);
    runLoop = new host::EditorRunLoop();
    plugFrame = new host::EditorPlugFrame(runLoop);
    int screenNumber = 0;
    conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(conn)) {
        error = "no X display";
        return false;
    }
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    screen = it.data;
    return true;
}

GuiHost::~GuiHost()
{
    if (conn) {
        for (xcb_window_t w : windows)
            xcb_destroy_window(conn, w);
        xcb_disconnect(conn);
    }
    if (instance)
        instance->controller()->setComponentHandler(nullptr);
    if (plugFrame)
        plugFrame->release();
    if (runLoop)
        runLoop->release();
    instance.reset();
    if (componentHandler)
        componentHandler->release();
}

xcb_window_t GuiHost::createWindow(int width, int height)
{
    const xcb_window_t w = xcb_generate_id(conn);
    const uint32_t values[] = {screen->white_pixel};
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    xcb_map_window(conn, w);
    xcb_flush(conn);
    windows.push_back(w);
    return w;
}

void GuiHost::destroyWindow(xcb_window_t window)
{
    xcb_destroy_window(conn, window);
    xcb_flush(conn);
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (*it == window) {
            windows.erase(it);
            break;
        }
    }
}

std::pair<int, int> GuiHost::windowSize(xcb_window_t window)
{
    xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
    if (!geo)
        return {0, 0};
    const std::pair<int, int> size(geo->width, geo->height);
    std::free(geo);
    return size;
}

void GuiHost::setResources(const std::string& text)
{
    if (text.empty())
        xcb_delete_property(conn, screen->root, XCB_ATOM_RESOURCE_MANAGER);
    else
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                            static_cast<uint32_t>(text.size()), text.data());
    std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr));
}

IPlugView* GuiHost::createView() { return controller()->createView("editor"); }

tresult GuiHost::attach(IPlugView* view, xcb_window_t window)
{
    view->setFrame(plugFrame);
    return view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(window)), kPlatformTypeX11EmbedWindowID);
}

VSTGUI::IEditorInspection* GuiHost::inspect(IPlugView* view)
{
    VSTGUI::IEditorInspection* inspection = nullptr;
    view->queryInterface(VSTGUI::IEditorInspection::iid, reinterpret_cast<void**>(&inspection));
    return inspection;
}

std::vector<std::string> GuiHost::describeFrame(IPlugView* view)
{
    std::vector<std::string> lines;
    VSTGUI::IEditorInspection* inspection = inspect(view);
    if (!inspection)
        return lines;
    char buffer[4096] = {};
    if (inspection->describeFrame(buffer, sizeof(buffer)) == kResultOk) {
        std::string text(buffer);
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
    }
    inspection->release();
    return lines;
}

bool GuiHost::xdotool(const std::vector<std::string>& args)
{
    const pid_t pid = startXdotool(args);
    if (pid <= 0)
        return false;
    int status = 0;
    bool finished = false;
    runLoop->runUntil([&] {
        finished = waitpid(pid, &status, WNOHANG) == pid;
        return finished;
    }, std::chrono::seconds(20));
    if (!finished) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return false;
    }
    // Let the editor take in the last events.
    runLoop->runFor(std::chrono::milliseconds(150));
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void GuiHost::click(int x, int y)
{
    // xdotool's --sync waits (about 15 s) for a pointer that is already there to move.
    if (pointerAt(x, y))
        xdotool({"click", "1"});
    else
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

bool GuiHost::pointerAt(int x, int y)
{
    xcb_query_pointer_reply_t* p = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, screen->root), nullptr);
    if (!p)
        return false;
    const bool there = p->root_x == x && p->root_y == y;
    std::free(p);
    return there;
}

void GuiHost::drag(int x0, int y0, int x1, int y1)
{
    if (pointerAt(x0, y0))
        xdotool({"mousedown", "1"});
    else
        xdotool({"mousemove", "--sync", std::to_string(x0), std::to_string(y0), "mousedown", "1"});
    const int steps = 4;
    for (int i = 1; i <= steps; ++i) {
        const int x = x0 + (x1 - x0) * i / steps;
        const int y = y0 + (y1 - y0) * i / steps;
        xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y)});
    }
    xdotool({"mouseup", "1"});
}

cairo_surface_t* GuiHost::grabWindow(xcb_window_t window)
{
    xcb_get_geometry_reply_t* geo = xcb_get_geometry_reply(conn, xcb_get_geometry(conn, window), nullptr);
    if (!geo)
        return nullptr;
    const int w = geo->width;
    const int h = geo->height;
    std::free(geo);
    xcb_get_image_reply_t* img = xcb_get_image_reply(
        conn, xcb_get_image(conn, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<uint16_t>(w),
                            static_cast<uint16_t>(h), ~0u),
        nullptr);
    if (!img)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    const int length = xcb_get_image_data_length(img);
    const uint8_t* src = xcb_get_image_data(img);
    const int srcStride = length / h;
    unsigned char* dst = cairo_image_surface_get_data(s);
    const int dstStride = cairo_image_surface_get_stride(s);
    // A 24-bit screen stores pixels as 32-bit words, the same layout cairo uses.
    for (int y = 0; y < h; ++y)
        std::memcpy(dst + y * dstStride, src + y * srcStride, static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(s);
    std::free(img);
    return s;
}

std::string GuiHost::artefactPath(const std::string& name) const
{
    mkdir(TRUMBLEX44_GUI_ARTEFACTS, 0755);
    return std::string(TRUMBLEX44_GUI_ARTEFACTS) + "/" + name;
}

std::vector<host::EditEvent> GuiHost::eventsFor(Vst::ParamID id, bool withDirty) const
{
    std::vector<host::EditEvent> out;
    for (const auto& e : componentHandler->events) {
        if (e.kind == host::EditEvent::kDirty ? withDirty : e.id == id)
            out.push_back(e);
    }
    return out;
}

int GuiHost::dirtyCount() const
{
    int n = 0;
    for (const auto& e : componentHandler->events)
        n += e.kind == host::EditEvent::kDirty && e.value == 1.0;
    return n;
}

} // namespace gui_test
