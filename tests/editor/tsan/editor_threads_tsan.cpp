// Some hosts set parameters on threads other than the editor's (automation
// on a worker, or the audio thread through the VST 2 wrapper). The editor is
// idled in a real window while a second thread changes every parameter; the
// controls follow on the editor's thread, and ThreadSanitizer sees no race.
#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "editor_host.h"
#include "editor_run_loop.h"
#include "plugin/plug_controller.h"
#include "shell/registry.h"
#include "trumblex44/ieditorinspection.h"

using namespace Steinberg;

namespace {

// The value the writer gives parameter id in the given round.
double valueFor(int round, int id) { return ((round * 7 + id * 3) % 100) / 99.0; }

} // namespace

TEST(EditorThreads, ParametersChangedOnAnotherThreadReachTheControlsOnTheEditorsThread)
{
    if (!is_registered()) {
        ASSERT_EQ(register_all(), 0);
        mark_registered();
    }
    auto* controller = new HelloWorld::PlugController();
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    auto* loop = new host::EditorRunLoop();
    auto* plugFrame = new host::EditorPlugFrame(loop);

    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
    ASSERT_EQ(xcb_connection_has_error(conn), 0) << "no X display";
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    const xcb_window_t parent = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, parent, it.data->root, 0, 0, 710, 256, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual, 0, nullptr);
    xcb_map_window(conn, parent);
    xcb_flush(conn);

    IPlugView* view = controller->createView("editor");
    ASSERT_NE(view, nullptr);
    view->setFrame(plugFrame);
    ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)), kPlatformTypeX11EmbedWindowID),
              kResultOk);
    // The first idle delivers the bindings' first values.
    loop->runFor(std::chrono::milliseconds(400));

    const int count = controller->getParameterCount();
    ASSERT_GT(count, 0);
    constexpr int kRounds = 400;
    std::atomic<bool> finished{false};
    std::thread writer([&] {
        for (int round = 0; round < kRounds; ++round) {
            for (int id = 0; id < count; ++id)
                controller->setParamNormalized(static_cast<Vst::ParamID>(id), valueFor(round, id));
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        finished = true;
    });
    // Idled as a host does: timers and X events keep firing throughout.
    loop->runUntil([&] { return finished.load(); }, std::chrono::seconds(120));
    writer.join();
    loop->runFor(std::chrono::milliseconds(200));

    // Every bound control now shows the last value of its parameter.
    VSTGUI::IEditorInspection* inspection = nullptr;
    ASSERT_EQ(view->queryInterface(VSTGUI::IEditorInspection::iid, reinterpret_cast<void**>(&inspection)), kResultOk);
    char buffer[8192] = {};
    ASSERT_EQ(inspection->describeControls(buffer, sizeof(buffer)), kResultOk);
    inspection->release();
    std::istringstream lines(buffer);
    std::string className;
    int tag = 0;
    double value = 0;
    int knobs = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        fields >> className >> tag >> value;
        if (className != "VSTGUI::MyKnob")
            continue;
        ++knobs;
        EXPECT_NEAR(value, valueFor(kRounds - 1, tag), 1e-5) << line;
    }
    EXPECT_EQ(knobs, 6);

    EXPECT_EQ(view->removed(), kResultOk);
    view->setFrame(nullptr);
    view->release();
    EXPECT_EQ(loop->timerCount(), 0u);
    xcb_destroy_window(conn, parent);
    xcb_disconnect(conn);
    plugFrame->release();
    loop->release();
    controller->terminate();
    controller->release();
}

// A host whose frame offers no run loop: the editor's own thread runs it
// while the host's thread sets and reads parameters and inspects the view,
// and real drags make edits on the editor's thread.
TEST(EditorThreads, TheEditorsOwnThreadBesideAHostWithoutARunLoop)
{
    if (!is_registered()) {
        ASSERT_EQ(register_all(), 0);
        mark_registered();
    }
    auto* controller = new HelloWorld::PlugController();
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    auto* handler = new host::RecordingComponentHandler();
    controller->setComponentHandler(handler);
    auto* loop = new host::EditorRunLoop();
    auto* plugFrame = new host::EditorPlugFrame(loop);
    plugFrame->setOffersRunLoop(false);

    int screenNumber = 0;
    xcb_connection_t* conn = xcb_connect(nullptr, &screenNumber);
    ASSERT_EQ(xcb_connection_has_error(conn), 0) << "no X display";
    auto it = xcb_setup_roots_iterator(xcb_get_setup(conn));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    const xcb_window_t parent = xcb_generate_id(conn);
    xcb_create_window(conn, XCB_COPY_FROM_PARENT, parent, it.data->root, 0, 0, 710, 256, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, it.data->root_visual, 0, nullptr);
    xcb_map_window(conn, parent);
    xcb_flush(conn);

    std::atomic<bool> finished{false};
    std::thread mouse([&] {
        while (!finished) {
            if (std::system("xdotool mousemove 318 117 mousedown 1 mousemove 330 80 mousemove 300 150 mouseup 1 "
                            ">/dev/null 2>&1") != 0)
                break;
            usleep(50000);
        }
    });
    const int count = controller->getParameterCount();
    for (int cycle = 0; cycle < 3; ++cycle) {
        IPlugView* view = controller->createView("editor");
        ASSERT_NE(view, nullptr);
        view->setFrame(plugFrame);
        ASSERT_EQ(view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(parent)),
                                 kPlatformTypeX11EmbedWindowID),
                  kResultOk);
        VSTGUI::IEditorInspection* inspection = nullptr;
        ASSERT_EQ(view->queryInterface(VSTGUI::IEditorInspection::iid, reinterpret_cast<void**>(&inspection)),
                  kResultOk);
        char buffer[8192];
        for (int round = 0; round < 300; ++round) {
            for (int id = 0; id < count; ++id) {
                if (id != 5)
                    controller->setParamNormalized(static_cast<Vst::ParamID>(id), valueFor(round, id));
                controller->getParamNormalized(static_cast<Vst::ParamID>(id));
            }
            if (round % 50 == 0)
                inspection->describeControls(buffer, sizeof(buffer));
            usleep(2000);
        }
        inspection->release();
        EXPECT_EQ(view->removed(), kResultOk);
        view->setFrame(nullptr);
        view->release();
    }
    finished = true;
    mouse.join();
    EXPECT_EQ(loop->timerCount(), 0u);
    xcb_destroy_window(conn, parent);
    xcb_disconnect(conn);
    plugFrame->release();
    loop->release();
    controller->setComponentHandler(nullptr);
    controller->terminate();
    controller->release();
    EXPECT_FALSE(handler->events.empty()) << "the drags reached the host";
    handler->release();
}
