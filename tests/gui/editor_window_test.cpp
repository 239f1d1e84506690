// Opening, laying out, closing and reopening the editor in real X windows.
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "gui_fixture.h"

using namespace Steinberg;
using gui_test::EditorTest;

TEST_F(EditorTest, ViewIs710By256BeforeAttachAndFrameHoldsSevenViewsInOrder)
{
    IPlugView* view = host.createView();
    ASSERT_NE(view, nullptr);
    ViewRect r;
    ASSERT_EQ(view->getSize(&r), kResultTrue);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 710);
    EXPECT_EQ(r.bottom, 256);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_NE(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    view->release();

    IPlugView* open = openEditor();
    ASSERT_NE(open, nullptr);
    const std::vector<std::string> expected = {
        "VSTGUI::CViewContainer 309 15 413 57",
        "VSTGUI::CViewContainer 309 15 413 57",
        "MyMixerUnit 26 122 262 232",
        "MySpectralUnit 291 60 673 240",
        "VSTGUI::MYMENU::CMyInfoMenu 676 10 700 34",
        "VSTGUI::PRESET::CPresetPanel 546 58 667 96",
        "CMyModelMenuUnit 39 61 209 102",
    };
    EXPECT_EQ(host.describeFrame(open), expected);
    // One fd handler, the 16 ms drain timer, the 300 ms idle timer and the
    // 16 ms timer that hands over values set on other threads.
    EXPECT_EQ(host.loop()->eventHandlerCount(), 1u);
    EXPECT_EQ(host.loop()->timerCount(), 3u);
    closeEditor(open);
}

TEST_F(EditorTest, EveryOpenMarksDirtyAndRebuildsBindingsAndCloseLeavesNothingRegistered)
{
    VSTGUI::IEditorInspection* inspection = nullptr;
    IPlugView* view = host.createView();
    ASSERT_NE(view, nullptr);
    for (int round = 1; round <= 3; ++round) {
        const xcb_window_t window = host.createWindow(710, 256);
        ASSERT_EQ(host.attach(view, window), kResultOk) << round;
        host.loop()->runFor(std::chrono::milliseconds(100));
        EXPECT_EQ(host.dirtyCount(), round);
        inspection = host.inspect(view);
        ASSERT_NE(inspection, nullptr);
        EXPECT_NE(inspection->getWindowId(), 0u);
        // Nine parameters, each bound once: nothing of an earlier frame is left.
        EXPECT_EQ(inspection->getBoundControlCount(), 9) << round;
        EXPECT_EQ(host.attach(view, window), kResultFalse) << "attached twice";
        EXPECT_EQ(view->removed(), kResultOk);
        EXPECT_EQ(inspection->getBoundControlCount(), 0);
        EXPECT_EQ(inspection->getWindowId(), 0u);
        inspection->release();
        EXPECT_EQ(host.loop()->eventHandlerCount(), 0u) << round;
        EXPECT_EQ(host.loop()->timerCount(), 0u) << round;
        EXPECT_EQ(view->removed(), kResultFalse) << "removed twice";
    }
    view->setFrame(nullptr);
    view->release();
}

// (A host that hides its run loop gets an editor run by its own thread:
// editor_no_run_loop_test.cpp.)
TEST_F(EditorTest, HostThatGivesABadWindowGetsNoEditorAndNoCrash)
{
    IPlugView* view = host.createView();
    ASSERT_NE(view, nullptr);
    const xcb_window_t window = host.createWindow(710, 256);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(uintptr_t{0x7ffffff0}), kPlatformTypeX11EmbedWindowID),
              kResultFalse)
        << "no such window";
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(host.loop()->eventHandlerCount(), 0u);
    EXPECT_EQ(host.loop()->timerCount(), 0u);
    // After the refusals a proper attach still works.
    EXPECT_EQ(host.attach(view, window), kResultOk);
    closeEditor(view);
    // A view that is never attached goes away quietly.
    host.createView()->release();
}

TEST_F(EditorTest, ParentDestroyedBeforeRemovedIsSurvived)
{
    xcb_window_t window = 0;
    IPlugView* view = openEditor(&window);
    ASSERT_NE(view, nullptr);
    xcb_destroy_window(host.connection(), window);
    xcb_flush(host.connection());
    host.loop()->runFor(std::chrono::milliseconds(300));
    closeEditor(view);
    EXPECT_EQ(host.loop()->eventHandlerCount(), 0u);
    EXPECT_EQ(host.loop()->timerCount(), 0u);
}

TEST_F(EditorTest, ViewReleasedWhileStillAttachedUnregistersEverything)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    // Some hosts drop the view without calling removed().
    view->release();
    EXPECT_EQ(host.loop()->eventHandlerCount(), 0u);
    EXPECT_EQ(host.loop()->timerCount(), 0u);
    host.loop()->runFor(std::chrono::milliseconds(100));
}

TEST_F(EditorTest, SeveralEditorsOpenAtOnceEachWithTheirOwnWindow)
{
    IPlugView* a = openEditor();
    IPlugView* b = openEditor();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(host.loop()->eventHandlerCount(), 2u);
    EXPECT_EQ(host.loop()->timerCount(), 6u);
    VSTGUI::IEditorInspection* ia = host.inspect(a);
    VSTGUI::IEditorInspection* ib = host.inspect(b);
    EXPECT_NE(ia->getWindowId(), ib->getWindowId());
    ia->release();
    ib->release();
    closeEditor(a);
    host.loop()->runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(host.describeFrame(b).size(), 7u) << "the other editor lives on";
    closeEditor(b);
    EXPECT_EQ(host.loop()->eventHandlerCount(), 0u);
}

TEST_F(EditorTest, OpeningSwitchesTheHostKnobModeToLinear)
{
    Vst::IEditController2* ec2 = nullptr;
    ASSERT_EQ(host.controller()->queryInterface(Vst::IEditController2::iid, reinterpret_cast<void**>(&ec2)), kResultOk);
    ec2->setKnobMode(Vst::kCircularMode);
    ec2->release();
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    // "Mix" (0.8 after the processor's state) knob, centre (144, 178): press at
    // its left edge and drag 40 pixels up. A circular drag would jump to the
    // angle of the press point (about 0.17).
    host.drag(112, 178, 112, 138);
    const auto events = host.eventsFor(0);
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[0].kind, host::EditEvent::kBegin);
    EXPECT_EQ(events[1].kind, host::EditEvent::kBegin);
    EXPECT_EQ(events[events.size() - 2].kind, host::EditEvent::kEnd);
    EXPECT_EQ(events.back().kind, host::EditEvent::kEnd);
    for (size_t i = 2; i + 2 < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, host::EditEvent::kPerform);
        EXPECT_GT(events[i].value, 0.8);
    }
    EXPECT_NEAR(host.controller()->getParamNormalized(0), 0.8 + 40.0 / 200.0, 0.011);
    closeEditor(view);
}
