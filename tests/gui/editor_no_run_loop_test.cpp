// A VST 3 host whose plug frame offers no run loop: the editor runs on a
// thread of its own and still draws, takes real mouse input and follows the
// host's values; the host never serves anything of it.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "gui_fixture.h"
#include "process_watch.h"
#include "picture_check.h"
#include "reference_picture.h"

using namespace Steinberg;
using gui_test::EditorTest;
using gui_test::entriesIn;
using gui_test::waitFor;

namespace {

// Edits as the host receives them, from whichever thread sends them.
class LockedRecorder : public Vst::IComponentHandler {
public:
    struct Edit {
        int kind; // 0 begin, 1 perform, 2 end
        Vst::ParamID id;
        double value;
        std::thread::id thread;
    };

    tresult PLUGIN_API beginEdit(Vst::ParamID id) override { return add({0, id, 0, std::this_thread::get_id()}); }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue v) override
    {
        return add({1, id, v, std::this_thread::get_id()});
    }
    tresult PLUGIN_API endEdit(Vst::ParamID id) override { return add({2, id, 0, std::this_thread::get_id()}); }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

    std::vector<Edit> edits()
    {
        std::lock_guard<std::mutex> held(mutex);
        return list;
    }

    virtual ~LockedRecorder() = default;

    tresult PLUGIN_API queryInterface(const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual(wanted, FUnknown::iid) ||
            FUnknownPrivate::iidEqual(wanted, Vst::IComponentHandler::iid)) {
            addRef();
            *obj = static_cast<Vst::IComponentHandler*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++refs; }
    uint32 PLUGIN_API release() override
    {
        const uint32 left = --refs;
        if (left == 0)
            delete this;
        return left;
    }

private:
    tresult add(const Edit& e)
    {
        std::lock_guard<std::mutex> held(mutex);
        list.push_back(e);
        return kResultOk;
    }

    std::mutex mutex;
    std::vector<Edit> list;
    std::atomic<uint32> refs{1};
};

class NoRunLoopTest : public EditorTest {
protected:
    void SetUp() override
    {
        EditorTest::SetUp();
        host.frame()->setOffersRunLoop(false);
        recorder = new LockedRecorder;
        host.controller()->setComponentHandler(recorder);
        if (!host.pointerAt(1000, 700)) {
            ASSERT_TRUE(host.xdotool({"mousemove", "--sync", "1000", "700"}));
        }
    }
    void TearDown() override
    {
        host.controller()->setComponentHandler(host.handler());
        recorder->release();
    }

    bool looksLikeDefault(xcb_window_t window, const std::string& artefact = {})
    {
        cairo_surface_t* shot = host.grabWindow(window);
        if (!shot)
            return false;
        const std::string reference = gui_test::referencePath("editor-default.png");
        cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
        const bool same = gui_test::looksTheSame(gui_test::comparePictures(shot, expected));
        if (!artefact.empty())
            cairo_surface_write_to_png(shot, host.artefactPath(artefact).c_str());
        cairo_surface_destroy(expected);
        cairo_surface_destroy(shot);
        return same;
    }

    LockedRecorder* recorder = nullptr;
};

// The big Frequency knob, in the editor's coordinates.
constexpr int kFrequency = 5;
constexpr int kKnobLeft = 291, kKnobTop = 80, kKnobRight = 425, kKnobBottom = 214;

int knobDifference(cairo_surface_t* a, cairo_surface_t* b)
{
    int differing = 0;
    for (int y = kKnobTop; y < kKnobBottom; ++y)
        for (int x = kKnobLeft; x < kKnobRight; ++x)
            differing += gui_test::pixelAt(a, x, y) != gui_test::pixelAt(b, x, y);
    return differing;
}

} // namespace

TEST_F(NoRunLoopTest, DrawsTakesTheMouseAndFollowsTheHost)
{
    IPlugView* view = host.createView();
    ASSERT_NE(view, nullptr);
    const xcb_window_t window = host.createWindow(710, 256);
    ASSERT_EQ(host.attach(view, window), kResultOk);
    EXPECT_TRUE(waitFor([&] { return looksLikeDefault(window); }, std::chrono::seconds(1)));
    EXPECT_TRUE(looksLikeDefault(window, "vst3-no-run-loop.png"));

    // A real drag: the host hears the gesture, from the editor's thread.
    const double before = host.controller()->getParamNormalized(kFrequency);
    host.drag(318, 117, 330, 72);
    ASSERT_TRUE(waitFor(
        [&] {
            const auto edits = recorder->edits();
            return !edits.empty() && edits.back().kind == 2;
        },
        std::chrono::seconds(2)));
    int performs = 0;
    double last = -1;
    for (const LockedRecorder::Edit& e : recorder->edits()) {
        EXPECT_EQ(e.id, static_cast<Vst::ParamID>(kFrequency));
        EXPECT_NE(e.thread, std::this_thread::get_id());
        if (e.kind == 1) {
            ++performs;
            last = e.value;
        }
    }
    EXPECT_GT(performs, 0);
    EXPECT_NE(host.controller()->getParamNormalized(kFrequency), before);
    EXPECT_DOUBLE_EQ(last, host.controller()->getParamNormalized(kFrequency));

    // A value the host sets moves the knob.
    host.xdotool({"mousemove", "--sync", "1000", "700"});
    cairo_surface_t* knob = host.grabWindow(window);
    host.controller()->setParamNormalized(kFrequency, last > 0.5 ? 0.1 : 0.9);
    EXPECT_TRUE(waitFor(
        [&] {
            cairo_surface_t* now = host.grabWindow(window);
            const int differing = knobDifference(now, knob);
            cairo_surface_destroy(now);
            return differing > 50;
        },
        std::chrono::seconds(1)));
    cairo_surface_destroy(knob);
    closeEditor(view);
}

TEST_F(NoRunLoopTest, AHundredAttachAndRemoveCyclesStayFlat)
{
    const xcb_window_t window = host.createWindow(710, 256);
    std::vector<double> defaults;
    for (Vst::ParamID id = 0; id < 6; ++id)
        defaults.push_back(host.controller()->getParamNormalized(id));
    auto cycle = [&](int n) {
        IPlugView* view = host.createView();
        ASSERT_EQ(host.attach(view, window), kResultOk);
        if (n % 20 == 0)
            EXPECT_TRUE(waitFor([&] { return looksLikeDefault(window); }, std::chrono::seconds(1)));
        else if (n % 3 == 1)
            usleep(100000);
        // Values from the host while the editor's thread may run it.
        host.controller()->setParamNormalized(n % 6, (n % 10) / 10.0);
        host.controller()->setParamNormalized(n % 6, defaults[n % 6]);
        closeEditor(view);
    };
    for (int n = 0; n < 10; ++n)
        cycle(n);
    const int threads = entriesIn("/proc/self/task");
    const int descriptors = entriesIn("/proc/self/fd");
    for (int n = 0; n < 100; ++n)
        cycle(n);
    EXPECT_EQ(entriesIn("/proc/self/task"), threads);
    EXPECT_EQ(entriesIn("/proc/self/fd"), descriptors);
}
