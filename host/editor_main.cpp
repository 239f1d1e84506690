// trumblex44-editor: opens the plug-in's editor in a window of its own, the
// way a Linux host does, and prints the parameter edits it sends back.
//
//   trumblex44-editor [--seconds N] [--snapshot out.png] [bundle]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <xcb/xcb.h>

#include <pluginterfaces/base/ustring.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "editor_host.h"
#include "editor_run_loop.h"
#include "plugin_loader.h"
#include "toolkit/ieditorinspection.h"

using namespace Steinberg;

namespace {

struct Options {
    std::string bundle = TRUMBLEX44_DEFAULT_BUNDLE;
    double seconds = 0;
    std::string snapshot;
};

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            o.seconds = std::atof(argv[++i]);
        } else if (a == "--snapshot" && i + 1 < argc) {
            o.snapshot = argv[++i];
        } else if (a == "--help" || a == "-h") {
            return false;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return false;
        } else {
            o.bundle = a;
        }
    }
    return true;
}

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

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: trumblex44-editor [--seconds N] [--snapshot out.png] [bundle]\n");
        return 2;
    }

    std::string error;
    auto module = host::PluginModule::open(options.bundle, error);
    if (!module) {
        std::fprintf(stderr, "trumblex44-editor: %s\n", error.c_str());
        return 1;
    }
    auto instance = host::PluginInstance::create(*module, error);
    if (!instance) {
        std::fprintf(stderr, "trumblex44-editor: %s\n", error.c_str());
        return 1;
    }
    Vst::IEditController* controller = instance->controller();

    auto* handler = new host::RecordingComponentHandler();
    handler->onEvent = [controller](const host::EditEvent& e) {
        switch (e.kind) {
        case host::EditEvent::kBegin: std::printf("beginEdit %u\n", e.id); break;
        case host::EditEvent::kEnd: std::printf("endEdit %u\n", e.id); break;
        case host::EditEvent::kPerform:
            std::printf("performEdit %u %.6f (%s)\n", e.id, e.value, paramText(controller, e.id, e.value).c_str());
            break;
        case host::EditEvent::kDirty: std::printf("setDirty %d\n", static_cast<int>(e.value)); break;
        case host::EditEvent::kRestart: std::printf("restartComponent %d\n", static_cast<int>(e.value)); break;
        }
        std::fflush(stdout);
    };
    controller->setComponentHandler(handler);

    IPlugView* view = controller->createView(Vst::ViewType::kEditor);
    if (!view) {
        std::fprintf(stderr, "trumblex44-editor: the plug-in has no editor\n");
        controller->setComponentHandler(nullptr);
        handler->release();
        return 1;
    }
    ViewRect size;
    view->getSize(&size);

    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "trumblex44-editor: cannot open the X display\n");
        xcb_disconnect(connection);
        view->release();
        controller->setComponentHandler(nullptr);
        handler->release();
        return 1;
    }
    auto screenIt = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&screenIt);
    xcb_screen_t* screen = screenIt.data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t values[] = {screen->white_pixel, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                      static_cast<uint16_t>(size.getWidth()), static_cast<uint16_t>(size.getHeight()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    const char* title = "Trumblex44";
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<uint32_t>(std::strlen(title)), title);
    auto intern = [connection](const char* name) {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        xcb_atom_t atom = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
        std::free(r);
        return atom;
    };
    const xcb_atom_t wmProtocols = intern("WM_PROTOCOLS");
    const xcb_atom_t wmDelete = intern("WM_DELETE_WINDOW");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, wmProtocols, XCB_ATOM_ATOM, 32, 1, &wmDelete);
    xcb_map_window(connection, window);
    xcb_flush(connection);

    auto* loop = new host::EditorRunLoop();
    auto* plugFrame = new host::EditorPlugFrame(loop);
    auto* windowEvents = new host::FdCallback([&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* m = reinterpret_cast<xcb_client_message_event_t*>(event);
                if (m->data.data32[0] == wmDelete)
                    loop->quit();
            }
            std::free(event);
        }
    });
    loop->registerEventHandler(windowEvents, xcb_get_file_descriptor(connection));

    view->setFrame(plugFrame);
    int status = 0;
    if (view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(window)), kPlatformTypeX11EmbedWindowID) !=
        kResultOk) {
        std::fprintf(stderr, "trumblex44-editor: the editor could not be opened\n");
        status = 1;
    } else {
        if (!options.snapshot.empty()) {
            loop->runFor(std::chrono::milliseconds(500));
            VSTGUI::IEditorInspection* inspection = nullptr;
            if (view->queryInterface(VSTGUI::IEditorInspection::iid, reinterpret_cast<void**>(&inspection)) == kResultOk) {
                if (inspection->renderToPNG(options.snapshot.c_str()) != kResultOk)
                    status = 1;
                inspection->release();
            } else {
                status = 1;
            }
        } else if (options.seconds > 0) {
            loop->runFor(std::chrono::milliseconds(static_cast<long>(options.seconds * 1000)));
        } else {
            loop->runUntil([] { return false; }, std::chrono::hours(24 * 365));
        }
        view->removed();
    }
    view->setFrame(nullptr);
    view->release();
    loop->unregisterEventHandler(windowEvents);
    windowEvents->release();
    plugFrame->release();
    loop->release();
    xcb_destroy_window(connection, window);
    xcb_disconnect(connection);
    controller->setComponentHandler(nullptr);
    instance.reset();
    handler->release();
    return status;
}
