// The editor through the VST 2 face in a host that never idles it, in the
// order a streaming program's VST 2 filter opens it: on a window not yet
// mapped, effEditGetRect, then the window mapped, and no effEditIdle at all.
// The editor must draw, take real mouse input and follow the host, on its
// own; and the host's idle calls, when they come late or stop early, take
// it over and hand it back.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui_host.h"
#include "process_watch.h"
#include "picture_check.h"
#include "reference_picture.h"
#include "vst2_host.h"

namespace {

using Clock = std::chrono::steady_clock;
using gui_test::entriesIn;
using gui_test::residentKiB;
using gui_test::waitFor;

constexpr int kFrequency = 5;
constexpr int kPreset = 6;
// The big "Frequency" knob, in the editor's coordinates.
constexpr int kKnobX = 318;
constexpr int kKnobY = 117;
constexpr int kKnobLeft = 291, kKnobTop = 80, kKnobRight = 425, kKnobBottom = 214;

std::string libraryPath() { return std::string(TRUMBLEX44_BUNDLE) + "/Contents/x86_64-linux/Trumblex44.so"; }

class Vst2NoIdleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(host.setUp(error)) << error;
        library = host::Vst2Library::open(libraryPath(), error);
        ASSERT_NE(library, nullptr) << error;
        effect = host::Vst2Effect::create(library->entry("VSTPluginMain"), error);
        ASSERT_NE(effect, nullptr) << error;
        ASSERT_TRUE(effect->effect()->flags & effFlagsHasEditor);
        effect->resume(44100.f, 256);
        // The pointer off the editor, where pictures are taken.
        if (!host.pointerAt(1000, 700)) {
            ASSERT_TRUE(host.xdotool({"mousemove", "--sync", "1000", "700"}));
        }
    }
    void TearDown() override
    {
        if (effect)
            effect->close();
    }

    // The streaming host's order: a window not yet mapped, the editor opened
    // in it, its size asked for, the window mapped. No idle call follows.
    xcb_window_t openInObsOrder()
    {
        xcb_connection_t* c = host.connection();
        const xcb_window_t window = xcb_generate_id(c);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 710, 256, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_flush(c);
        EXPECT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window))), 1);
        ERect* rect = nullptr;
        EXPECT_EQ(effect->dispatch(effEditGetRect, 0, 0, &rect), 1);
        EXPECT_TRUE(rect && rect->right - rect->left == 710 && rect->bottom - rect->top == 256);
        xcb_map_window(c, window);
        xcb_flush(c);
        return window;
    }

    void closeEditor(xcb_window_t window)
    {
        EXPECT_EQ(effect->dispatch(effEditClose), 1);
        xcb_destroy_window(host.connection(), window);
        xcb_flush(host.connection());
    }

    bool looksLike(xcb_window_t window, const std::string& reference, const std::string& artefact = {})
    {
        cairo_surface_t* shot = host.grabWindow(window);
        if (!shot)
            return false;
        cairo_surface_t* expected = cairo_image_surface_create_from_png(gui_test::referencePath(reference).c_str());
        const bool same = gui_test::looksTheSame(gui_test::comparePictures(shot, expected));
        if (!artefact.empty())
            cairo_surface_write_to_png(shot, host.artefactPath(artefact).c_str());
        cairo_surface_destroy(expected);
        cairo_surface_destroy(shot);
        return same;
    }

    // The knob's pixels as they are now.
    cairo_surface_t* knobPicture(xcb_window_t window)
    {
        cairo_surface_t* shot = host.grabWindow(window);
        cairo_surface_t* knob = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kKnobRight - kKnobLeft,
                                                           kKnobBottom - kKnobTop);
        cairo_t* cr = cairo_create(knob);
        cairo_set_source_surface(cr, shot, -kKnobLeft, -kKnobTop);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(shot);
        return knob;
    }

    bool knobDiffersFrom(xcb_window_t window, cairo_surface_t* before)
    {
        cairo_surface_t* now = knobPicture(window);
        const gui_test::PictureDifference d = gui_test::comparePictures(now, before);
        cairo_surface_destroy(now);
        return d.pixels > 50;
    }

    // A real drag on the Frequency knob, while between runs (a host's idle
    // calls, or nothing). The events the host heard meanwhile.
    std::vector<host::Vst2HostEvent> dragKnob(int dy, const std::function<void()>& between = [] {})
    {
        const std::string x0 = std::to_string(kKnobX), y0 = std::to_string(kKnobY);
        const std::string y1 = std::to_string(kKnobY + dy);
        const pid_t pid = gui_test::startXdotool({"mousemove", "--sync", x0, y0, "mousedown", "1", "mousemove",
                                                  "--sync", std::to_string(kKnobX + 10), y1, "mouseup", "1",
                                                  "mousemove", "--sync", "1000", "700"});
        EXPECT_GT(pid, 0);
        int status = 0;
        EXPECT_TRUE(waitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(20), between));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::vector<host::Vst2HostEvent> events;
        waitFor(
            [&] {
                for (const host::Vst2HostEvent& e : effect->takeEvents())
                    events.push_back(e);
                const auto begins = std::count_if(events.begin(), events.end(),
                                                  [](const auto& e) { return e.opcode == audioMasterBeginEdit; });
                const auto ends = std::count_if(events.begin(), events.end(),
                                                [](const auto& e) { return e.opcode == audioMasterEndEdit; });
                return begins > 0 && begins == ends;
            },
            std::chrono::seconds(2), between);
        return events;
    }

    // A drag that reached the host: a gesture with values inside, the last
    // value the parameter's.
    void expectHeard(const std::vector<host::Vst2HostEvent>& events, float before)
    {
        int automations = 0;
        float last = -1.f;
        for (const host::Vst2HostEvent& e : events) {
            if (e.opcode == audioMasterAutomate && e.index == kFrequency) {
                ++automations;
                last = e.opt;
            }
        }
        ASSERT_GE(automations, 1) << "the host heard no value";
        EXPECT_EQ(events.front().opcode, audioMasterBeginEdit);
        EXPECT_EQ(events.back().opcode, audioMasterEndEdit);
        const float after = effect->getParameter(kFrequency);
        EXPECT_NE(after, before);
        EXPECT_FLOAT_EQ(last, after);
    }

    void runBlocks(int count)
    {
        std::vector<std::vector<float>> input(2, std::vector<float>(256, 0.f));
        std::vector<std::vector<float>> output;
        for (int i = 0; i < count; ++i)
            effect->process(input, output, 256);
    }

    gui_test::GuiHost host;
    std::unique_ptr<host::Vst2Library> library;
    std::unique_ptr<host::Vst2Effect> effect;
};

TEST_F(Vst2NoIdleTest, DrawsWithinASecondInTheStreamingHostsOrder)
{
    const auto opened = Clock::now();
    const xcb_window_t window = openInObsOrder();
    const bool drawn = waitFor([&] { return looksLike(window, "editor-default.png"); }, std::chrono::seconds(1));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - opened).count();
    // Kept for the record: the editor as the host shows it.
    EXPECT_TRUE(looksLike(window, "editor-default.png", "vst2-no-idle-obs-order.png"))
        << "see " << host.artefactPath("vst2-no-idle-obs-order.png");
    EXPECT_TRUE(drawn) << "not drawn after " << took << " ms";
    closeEditor(window);
}

TEST_F(Vst2NoIdleTest, MouseAndHostReachEachOtherWithoutIdleCalls)
{
    const xcb_window_t window = openInObsOrder();
    ASSERT_TRUE(waitFor([&] { return looksLike(window, "editor-default.png"); }, std::chrono::seconds(1)));
    effect->takeEvents();

    const float before = effect->getParameter(kFrequency);
    const std::vector<host::Vst2HostEvent> events = dragKnob(-45);
    expectHeard(events, before);
    // From the editor's own thread: the host's thread never called.
    for (const host::Vst2HostEvent& e : events)
        EXPECT_NE(e.thread, std::this_thread::get_id());

    // A host value moves the knob.
    cairo_surface_t* knob = knobPicture(window);
    effect->setParameter(kFrequency, effect->getParameter(kFrequency) > 0.5f ? 0.1f : 0.9f);
    EXPECT_TRUE(waitFor([&] { return knobDiffersFrom(window, knob); }, std::chrono::seconds(1)));
    cairo_surface_destroy(knob);

    // A preset the host selects: the processor's values reach the host and
    // the whole editor shows them.
    effect->setParameter(kPreset, 1.f);
    runBlocks(2);
    EXPECT_TRUE(waitFor([&] { return looksLike(window, "editor-preset4.png"); }, std::chrono::seconds(1)));
    int heard = 0;
    for (const host::Vst2HostEvent& e : effect->takeEvents())
        heard += e.opcode == audioMasterAutomate;
    EXPECT_GE(heard, 6) << "the host hears the preset's values";
    closeEditor(window);
}

// Idle calls that begin only after a while, and stop again: the editor is
// never without a driver, and while the host idles it the host's thread runs it.
TEST_F(Vst2NoIdleTest, IdleCallsStartingLateAndStoppingEarly)
{
    const xcb_window_t window = openInObsOrder();
    ASSERT_TRUE(waitFor([&] { return looksLike(window, "editor-default.png"); }, std::chrono::seconds(1)))
        << "before the first idle call";
    effect->takeEvents();

    auto hostIdles = [&] { effect->dispatch(effEditIdle); };
    // Long enough for the editor's thread to give way.
    waitFor([] { return false; }, std::chrono::milliseconds(300), hostIdles);
    float before = effect->getParameter(kFrequency);
    std::vector<host::Vst2HostEvent> events = dragKnob(-40, hostIdles);
    expectHeard(events, before);
    for (const host::Vst2HostEvent& e : events)
        EXPECT_EQ(e.thread, std::this_thread::get_id()) << "while idle calls come, the host's thread runs the editor";
    cairo_surface_t* knob = knobPicture(window);
    effect->setParameter(kFrequency, 0.05f);
    EXPECT_TRUE(waitFor([&] { return knobDiffersFrom(window, knob); }, std::chrono::seconds(1), hostIdles));
    cairo_surface_destroy(knob);

    // The idle calls stop.
    before = effect->getParameter(kFrequency);
    events = dragKnob(-50);
    expectHeard(events, before);
    knob = knobPicture(window);
    effect->setParameter(kFrequency, 0.95f);
    EXPECT_TRUE(waitFor([&] { return knobDiffersFrom(window, knob); }, std::chrono::seconds(1)));
    cairo_surface_destroy(knob);
    closeEditor(window);
}

TEST_F(Vst2NoIdleTest, HundredOpenCloseCyclesStayFlat)
{
    auto cycle = [&](int n) {
        const xcb_window_t window = openInObsOrder();
        // Now and then all the way to a drawn editor; otherwise closed at
        // once or while its thread runs it, with or without an idle call.
        if (n % 20 == 0)
            EXPECT_TRUE(waitFor([&] { return looksLike(window, "editor-default.png"); }, std::chrono::seconds(1)));
        else if (n % 3 == 1)
            usleep(200000);
        if (n % 5 == 2)
            effect->dispatch(effEditIdle);
        closeEditor(window);
    };
    for (int n = 0; n < 10; ++n)
        cycle(n);
    const int threads = entriesIn("/proc/self/task");
    const int descriptors = entriesIn("/proc/self/fd");
    const long memory = residentKiB();
    for (int n = 0; n < 100; ++n)
        cycle(n);
    EXPECT_EQ(entriesIn("/proc/self/task"), threads);
    EXPECT_EQ(entriesIn("/proc/self/fd"), descriptors);
    const long grown = residentKiB() - memory;
    EXPECT_LT(grown, 2048) << "resident memory grew by " << grown << " KiB";
    RecordProperty("rss_growth_kib", static_cast<int>(grown));
}

} // namespace
