// trumblex44-editor: opens the plug-in's editor in a window of its own, the
// way a Linux host does, and prints the parameter edits it sends back.
//
//   trumblex44-editor [--seconds N] [--snapshot out.png] [--scale S] [bundle]
//
// Exit status: 0 when the window was closed, the time was up or the snapshot
// was written; 1 when the X connection was lost (the window killed with
// xkill or xdotool windowkill, the server gone); 2 for bad input and
// start-up errors (options, no display, a bundle without an editor, a
// snapshot that cannot be written), as the other hosts. Every error is one
// line on standard error.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <xcb/xcb.h>

#include <pluginterfaces/base/ustring.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "editor_host.h"
#include "editor_run_loop.h"
#include "plugin_loader.h"
#include "plugin_location.h"
#include "program_version.h"
#include "trumblex44/ieditorinspection.h"

using namespace Steinberg;

namespace {

// Printed on standard output for --help, after which the program exits with 0.
const char kUsage[] =
    "Usage: trumblex44-editor [OPTION]... [BUNDLE]\n"
    "  or:  trumblex44-editor --help | --version\n"
    "Opens the plug-in's editor in a window and prints the edits it sends (beginEdit,\n"
    "performEdit, endEdit) on standard output.\n"
    "  --seconds N        close after N seconds (N > 0); default: when the window is closed\n"
    "  --snapshot out.png draw the editor into a PNG file and close\n"
    "  --scale S          content scale from 1 to 4; default: the desktop's (Xft.dpi / 96)\n"
    "  BUNDLE             the .vst3 bundle; default: the one beside the program, else\n"
    "                     the first in ../lib/vst3, ~/.vst3, /usr/lib/vst3, /usr/local/lib/vst3\n"
    "  --help             this text\n"
    "  --version          the version\n"
    "Needs an X display; without one, run it under xvfb-run.\n";

// Writes one line, prefixed with the program name, to standard error and returns; the caller picks
// the exit status.
void fail(const std::string& message) { std::fprintf(stderr, "trumblex44-editor: %s\n", message.c_str()); }

struct Options {
    std::string bundle; // empty: the default plug-in
    // 0 means no time limit: the window stays open until it is closed.
    double seconds = 0;
    std::string snapshot;
    // 0 means --scale was not given, so the editor's own scale is left as it is.
    double scale = 0;
    bool help = false;
    bool version = false;
};

// A number with nothing after it, within [low, high] (low itself only when lowIncluded).
bool parseNumber(const char* text, double low, bool lowIncluded, double high, double& out)
{
    // strtod must consume the whole text: "3x" leaves end on 'x' and is refused, an empty string
    // leaves end at text, and "inf" or "nan" fail isfinite. With low 0 excluded, "0" is refused
    // but "0.001" passes; with low 1 included, "1" passes.
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (end == text || *end != '\0' || !std::isfinite(v) || v > high || v < low || (!lowIncluded && v == low))
        return false;
    out = v;
    return true;
}

// False with one message when the command line is wrong.
bool parse(int argc, char** argv, Options& o)
{
    // Options may come in any order. A repeated option or a second bundle overwrites the earlier
    // value, and --help or --version only sets a flag, so a later error still stops parsing.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool takesValue = a == "--seconds" || a == "--snapshot" || a == "--scale";
        // Checked before argv[++i] is read, so an option in last place never reads past argv.
        if (takesValue && i + 1 >= argc) {
            fail(a + " needs a value (see --help)");
            return false;
        }
        if (a == "--seconds") {
            const char* v = argv[++i];
            if (!parseNumber(v, 0, false, 1e7, o.seconds)) {
                fail(std::string("--seconds takes a positive number of seconds, not \"") + v + "\"");
                return false;
            }
        } else if (a == "--snapshot") {
            o.snapshot = argv[++i];
            if (o.snapshot.empty()) {
                fail("--snapshot needs a file name");
                return false;
            }
        } else if (a == "--scale") {
            const char* v = argv[++i];
            if (!parseNumber(v, 1, true, 4, o.scale)) {
                fail(std::string("--scale takes a number from 1 to 4, not \"") + v + "\"");
                return false;
            }
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (!a.empty() && a[0] == '-') {
            fail("unknown option \"" + a + "\" (see --help)");
            return false;
        } else {
            // Anything that does not start with '-' is the bundle; an empty argument leaves bundle
            // empty, which means the default plug-in.
            o.bundle = a;
        }
    }
    return true;
}

// Finds the title by a linear scan over the controller's parameters and the display text by asking
// the controller. An unknown id keeps the title "?" and a refused value leaves the text empty,
// which gives "? = " at worst.
std::string paramText(Vst::IEditController* controller, Vst::ParamID id, double value)
{
    Vst::ParameterInfo info{};
    std::string title = "?";
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        if (controller->getParameterInfo(i, info) == kResultOk && info.id == id) {
            char buffer[128] = {};
            UString(info.title, 128).toAscii(buffer, sizeof(buffer));
            title = buffer;
            break;
        }
    }
    Vst::String128 text{};
    char plain[128] = {};
    if (controller->getParamStringByValue(id, value, text) == kResultOk)
        UString(text, 128).toAscii(plain, sizeof(plain));
    return title + " = " + plain;
}

} // namespace

constexpr int kExitBadInput = 2;
constexpr int kExitConnectionLost = 1;

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options))
        return kExitBadInput;
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version)
        return host::print_version("trumblex44-editor");

    // Before anything is loaded: without a display nothing else can work.
    int screenNumber = 0;
    // xcb_connect returns a connection object even when it fails, so the error is checked on that
    // object and the object is still disconnected.
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        const char* display = std::getenv("DISPLAY");
        fail(std::string("cannot open the X display") +
             (display && *display ? std::string(" \"") + display + "\"" : std::string(" (DISPLAY is not set)")) +
             "; without a desktop, run it under xvfb-run");
        xcb_disconnect(connection);
        return kExitBadInput;
    }

    std::string error;
    // Each step runs only if the one before succeeded, and each failure leaves its reason in
    // error, so the single fail below covers all three steps.
    const std::string bundle = host::plugin_to_load(options.bundle, error);
    std::unique_ptr<host::PluginModule> module;
    if (!bundle.empty())
        module = host::PluginModule::open(bundle, error);
    std::unique_ptr<host::PluginInstance> instance;
    if (module)
        instance = host::PluginInstance::create(*module, error);
    if (!instance) {
        fail(error);
        xcb_disconnect(connection);
        return kExitBadInput;
    }
    Vst::IEditController* controller = instance->controller();

    // Released at the very end with release(), after the controller has let go of it.
    auto* handler = new host::RecordingComponentHandler();
    handler->onEvent = [controller](const host::EditEvent& e) {
        switch (e.kind) {
        case host::EditEvent::kBegin: std::printf("beginEdit %u\n", e.id); break;
        case host::EditEvent::kEnd: std::printf("endEdit %u\n", e.id); break;
        case host::EditEvent::kPerform:
            // Each perform line shows the raw normalized value next to the controller's own text
            // for it.
            std::printf("performEdit %u %.6f (%s)\n", e.id, e.value, paramText(controller, e.id, e.value).c_str());
            break;
        // Only the edits go to standard output.
        case host::EditEvent::kDirty:
        // These two return before the flush. The edit lines are flushed one at a time, so a reader
        // on a pipe sees each edit as it happens.
        case host::EditEvent::kRestart: return;
        }
        std::fflush(stdout);
    };
    controller->setComponentHandler(handler);

    IPlugView* view = controller->createView(Vst::ViewType::kEditor);
    if (!view) {
        fail("the plug-in has no editor");
        controller->setComponentHandler(nullptr);
        handler->release();
        xcb_disconnect(connection);
        return kExitBadInput;
    }
    // A scale the editor lacks or refuses is reported but does not stop the program; the window
    // then opens at the editor's own scale.
    if (options.scale > 0) {
        IPlugViewContentScaleSupport* scaling = nullptr;
        if (view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)) != kResultOk ||
            !scaling) {
            fail("the editor cannot be scaled");
        } else {
            if (scaling->setContentScaleFactor(static_cast<float>(options.scale)) != kResultTrue) {
                char scale[32];
                std::snprintf(scale, sizeof scale, "%g", options.scale);
                fail(std::string("the editor refused the scale \"") + scale + "\"");
            }
            scaling->release();
        }
    }
    // Read after scaling, so the window is created at the scaled size.
    ViewRect size;
    view->getSize(&size);

    // Steps the root iterator forward to the screen number that xcb_connect reported.
    auto screenIt = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screenIt);
    xcb_screen_t* screen = screenIt.data;
    const xcb_window_t window = xcb_generate_id(connection);
    // The value list follows the ascending bit order of the mask: background pixel first, then
    // event mask. Structure notify is what delivers the DestroyNotify handled below.
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                      static_cast<uint16_t>(size.getWidth()), static_cast<uint16_t>(size.getHeight()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char* title = "Trumblex44";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(std::strlen(title)), title);
    // Asks the server for an atom by name and waits for the reply; a failed request yields
    // XCB_ATOM_NONE.
    auto intern = [connection](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return atom;
    };
    const xcb_atom_t wmProtocols = intern("WM_PROTOCOLS");
    const xcb_atom_t wmDelete = intern("WM_DELETE_WINDOW");
    // Listing WM_DELETE_WINDOW in WM_PROTOCOLS makes the window manager send a client message on
    // close, so the loop can quit and tear everything down in order.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, wmProtocols, XCB_ATOM_ATOM, 32, 1, &wmDelete);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    auto* loop = new host::EditorRunLoop();
    auto* plugFrame = new host::EditorPlugFrame(loop);
    // Resizes the X window whenever the editor asks its frame for a new size.
    plugFrame->onResize = [connection, window](const ViewRect& r) {
        const uint32_t extent[] = {static_cast<uint32_t>(r.getWidth()), static_cast<uint32_t>(r.getHeight())};
        xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, extent);
        xcb_flush(connection);
    };
    // windowGone means the X window no longer exists and must not be destroyed at the end;
    // connectionLost also selects exit status 1.
    bool windowGone = false;
    bool connectionLost = false;
    auto* windowEvents = new host::FdCallback([&] {
        // Killed by the server (xkill, xdotool windowkill) or the server gone:
        // the descriptor stays readable and nothing will ever come again.
        if (xcb_connection_has_error(connection)) {
            connectionLost = true;
            windowGone = true;
            loop->quit();
            return;
        }
        // Drains every queued event rather than one, because a single readiness of the descriptor
        // can carry several events.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit marks events sent by another client; masking it lets a sent client
            // message count like one from the server.
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (m->data.data32[0] == wmDelete)
                    loop->quit();
            } else if (type == XCB_DESTROY_NOTIFY
                       && reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window) {
                // Another client destroyed the window: end as if it had been closed.
                windowGone = true;
                loop->quit();
            }
            std::free(event);
        }
    });
    loop->registerEventHandler(windowEvents, xcb_get_file_descriptor(connection));

    // The frame is set before attaching, so the editor can ask for a resize while it opens.
    view->setFrame(plugFrame);
    int status = 0;
    if (view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(window)), kPlatformTypeX11EmbedWindowID) !=
        kResultOk) {
        fail("the editor could not be opened");
        status = kExitBadInput;
    } else {
        if (!options.snapshot.empty()) {
            // Half a second of running lets the editor draw before it is rendered to the file; the
            // window is then torn down without waiting for a close.
            loop->runFor(std::chrono::milliseconds(500));
            VSTGUI::IEditorInspection* inspection = nullptr;
            if (view->queryInterface(VSTGUI::IEditorInspection::iid, reinterpret_cast<void**>(&inspection)) == kResultOk) {
                if (inspection->renderToPNG(options.snapshot.c_str()) != kResultOk) {
                    fail("cannot write the snapshot to \"" + options.snapshot + "\"");
                    status = kExitBadInput;
                }
                inspection->release();
            } else {
                fail("the editor cannot draw a snapshot");
                status = kExitBadInput;
            }
        } else if (options.seconds > 0) {
            loop->runFor(std::chrono::milliseconds(static_cast<long>(options.seconds * 1000)));
        } else {
            // A year stands for no limit: the loop ends only when the window is closed or lost.
            loop->runFor(std::chrono::hours(24 * 365));
        }
        // removed comes before setFrame(nullptr) and release, so the editor detaches while its
        // frame still exists; a lost connection takes this same path.
        view->removed();
        if (connectionLost) {
            fail("the X connection was lost");
            status = kExitConnectionLost;
        }
    }
    view->setFrame(nullptr);
    view->release();
    // Unregistered before it is released, so the loop can no longer call it.
    loop->unregisterEventHandler(windowEvents);
    windowEvents->release();
    plugFrame->release();
    loop->release();
    if (!windowGone)
        xcb_destroy_window(connection, window);
    xcb_disconnect(connection);
    // The controller drops the handler before the instance is reset, and this program's own
    // reference to the handler is released last.
    controller->setComponentHandler(nullptr);
    instance.reset();
    handler->release();
    return status;
}
