// Values, ranges and edit gestures of controls.
#include <gtest/gtest.h>

#include <cmath>

#include "test_support.h"
#include "toolkit/cknob.h"
#include "toolkit/conoffbutton.h"
#include "toolkit/csegmentbutton.h"

using namespace VSTGUI;
using toolkit_test::RecordingEditor;
using toolkit_test::RecordingListener;

TEST(Control, ValueClampsToTheRangeAndNormalisesAgainstIt)
{
    struct Case { float min, max, set; float value; float normalised; };
    const Case cases[] = {
        {0, 1, 0.25f, 0.25f, 0.25f},
        {0, 1, 1.5f, 1.f, 1.f},
        {0, 1, -0.5f, 0.f, 0.f},
        {-10, 30, 20, 20, 0.75f},
        {-10, 30, 99, 30, 1.f},
        {2, 2, 5, 2, 0.f}, // an empty range never divides by zero
    };
    for (const Case& k : cases) {
        CControl c(CRect(0, 0, 10, 10));
        c.setMin(k.min);
        c.setMax(k.max);
        c.setValue(k.set);
        EXPECT_FLOAT_EQ(c.getValue(), k.value) << k.set;
        EXPECT_FLOAT_EQ(c.getValueNormalized(), k.normalised) << k.set;
    }
    CControl c(CRect(0, 0, 10, 10));
    c.setMin(-10);
    c.setMax(30);
    c.setValueNormalized(1.7f);
    EXPECT_FLOAT_EQ(c.getValue(), 30.f);
    c.setValueNormalized(0.5f);
    EXPECT_FLOAT_EQ(c.getValue(), 10.f);
}

TEST(Control, ListenerHearsBeginBeforeFrameAndEndAfterIt)
{
    std::vector<std::string> log;
    struct OrderedListener : IControlListener {
        std::vector<std::string>* log;
        void valueChanged(CControl*) override {}
        void controlBeginEdit(CControl*) override { log->push_back("listener begin"); }
        void controlEndEdit(CControl*) override { log->push_back("listener end"); }
    } listener;
    listener.log = &log;
    RecordingEditor editor;
    editor.log = &log;
    CFrame* frame = new CFrame(CRect(0, 0, 100, 100), &editor);
    auto* c = new CControl(CRect(0, 0, 10, 10), &listener, 3);
    frame->addView(c);
    c->beginEdit();
    c->endEdit();
    const std::vector<std::string> expected = {"listener begin", "frame begin 3", "frame end 3", "listener end"};
    EXPECT_EQ(log, expected);
    frame->forget();
}

TEST(Knob, PointerStartsAt135DegreesAndSweeps270Clockwise)
{
    CKnob knob(CRect(0, 0, 100, 100), nullptr, 0, nullptr, nullptr);
    knob.setInsetValue(0);
    struct Case { float value; double degrees; };
    const Case cases[] = {{0.f, 135}, {0.5f, 270}, {1.f, 405}, {0.575f, 135 + 0.575 * 270}};
    for (const Case& k : cases) {
        EXPECT_NEAR(knob.valueToAngle(k.value) * 180.0 / 3.14159265358979, k.degrees, 1e-3);
    }
    // Screen y grows downwards: the minimum sits lower left, the middle straight up.
    const CPoint low = knob.valueToPoint(0.f);
    const CPoint mid = knob.valueToPoint(0.5f);
    EXPECT_LT(low.x, 50);
    EXPECT_GT(low.y, 50);
    EXPECT_NEAR(mid.x, 50, 1e-3);
    EXPECT_NEAR(mid.y, 0, 1e-3);
}

TEST(Knob, DragFollowsTheKnobModeTheEditorReports)
{
    std::vector<std::string> log;
    RecordingListener listener;
    RecordingEditor editor;
    editor.log = &log;
    CFrame* frame = new CFrame(CRect(0, 0, 200, 200), &editor);
    auto* knob = new CKnob(CRect(0, 0, 100, 100), &listener, 5, nullptr, nullptr);
    frame->addView(knob);
    knob->setValue(0.5f);

    // Linear: 20 pixels up from anywhere adds 20/200 of the range.
    editor.knobMode = kLinearMode;
    frame->dispatchMouseDown(CPoint(10, 80), CButtonState(kLButton));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.5f) << "a linear press does not jump";
    frame->dispatchMouseMoved(CPoint(10, 60), CButtonState(kLButton));
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6);
    frame->dispatchMouseMoved(CPoint(10, -400), CButtonState(kLButton));
    EXPECT_FLOAT_EQ(knob->getValue(), 1.f) << "clamped at the maximum";
    frame->dispatchMouseUp(CPoint(10, -400), CButtonState(kLButton));
    EXPECT_EQ(listener.log.front(), "begin 5");
    EXPECT_EQ(listener.log.back(), "end 5");

    // Circular: the press jumps to the angle of the point (straight left: 180 degrees).
    editor.knobMode = kCircularMode;
    frame->dispatchMouseDown(CPoint(0, 50), CButtonState(kLButton));
    EXPECT_NEAR(knob->getValue(), 45.f / 270.f, 1e-5);
    frame->dispatchMouseUp(CPoint(0, 50), CButtonState(kLButton));
    frame->forget();
}

TEST(Knob, DefaultValueModifierResetsInOneGesture)
{
    RecordingListener listener;
    CFrame* frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
    auto* knob = new CKnob(CRect(0, 0, 100, 100), &listener, 2, nullptr, nullptr);
    frame->addView(knob);
    knob->setValue(0.9f);
    knob->setDefaultValue(-0.25f); // out of range defaults clamp
    frame->dispatchMouseDown(CPoint(50, 50), CButtonState(kLButton | CControl::kDefaultValueModifier));
    EXPECT_FLOAT_EQ(knob->getValue(), 0.f);
    const std::vector<std::string> expected = {"begin 2", "value 0.000000", "end 2"};
    EXPECT_EQ(listener.log, expected);
    frame->forget();
}

TEST(Knob, FineModifierMidDragStartsAgainFromTheLastPointWithoutAJump)
{
    RecordingListener listener;
    RecordingEditor editor;
    std::vector<std::string> log;
    editor.log = &log;
    editor.knobMode = kLinearMode;
    CFrame* frame = new CFrame(CRect(0, 0, 200, 200), &editor);
    auto* knob = new CKnob(CRect(0, 0, 100, 100), &listener, 5, nullptr, nullptr);
    frame->addView(knob);
    knob->setValue(0.5f);
    const CButtonState held(kLButton);
    const CButtonState fine(kLButton | CControl::kZoomModifier);
    frame->dispatchMouseDown(CPoint(10, 80), held);
    frame->dispatchMouseMoved(CPoint(10, 60), held);
    EXPECT_NEAR(knob->getValue(), 0.6f, 1e-6);
    // The 10 pixels made with the modifier count a tenth as much.
    frame->dispatchMouseMoved(CPoint(10, 50), fine);
    EXPECT_NEAR(knob->getValue(), 0.605f, 1e-6);
    frame->dispatchMouseMoved(CPoint(10, 40), fine);
    EXPECT_NEAR(knob->getValue(), 0.61f, 1e-6);
    // Released: full scale again from where the value stands.
    frame->dispatchMouseMoved(CPoint(10, 30), held);
    EXPECT_NEAR(knob->getValue(), 0.66f, 1e-6);
    frame->dispatchMouseUp(CPoint(10, 30), held);
    // Pressed with the modifier already down: fine from the start.
    frame->dispatchMouseDown(CPoint(10, 80), fine);
    frame->dispatchMouseMoved(CPoint(10, 60), fine);
    EXPECT_NEAR(knob->getValue(), 0.67f, 1e-6);
    frame->dispatchMouseUp(CPoint(10, 60), fine);
    frame->forget();
}

TEST(Knob, ResetPressesGetTheirReleaseAndADoubleClickResetsToo)
{
    struct ReleaseSpy : CKnob {
        using CKnob::CKnob;
        CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override
        {
            ++releases;
            return CKnob::onMouseUp(where, buttons);
        }
        int releases = 0;
    };
    const CButtonState presses[] = {CButtonState(kLButton | CControl::kDefaultValueModifier),
                                    CButtonState(kLButton | kDoubleClick)};
    for (const CButtonState& press : presses) {
        RecordingListener listener;
        CFrame* frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
        auto* knob = new ReleaseSpy(CRect(0, 0, 100, 100), &listener, 2, nullptr, nullptr);
        frame->addView(knob);
        knob->setValue(0.9f);
        knob->setDefaultValue(0.25f);
        frame->dispatchMouseDown(CPoint(50, 50), press);
        frame->dispatchMouseMoved(CPoint(50, 10), CButtonState(kLButton));
        frame->dispatchMouseUp(CPoint(50, 10), CButtonState(kLButton));
        EXPECT_FLOAT_EQ(knob->getValue(), 0.25f) << "a reset press drags nothing";
        EXPECT_EQ(knob->releases, 1);
        EXPECT_EQ(listener.log, (std::vector<std::string>{"begin 2", "value 0.250000", "end 2"}));
        frame->forget();
    }
}

TEST(Knob, WheelNotchesMoveAHundredthOrAThousandthClampedOneGestureEach)
{
    RecordingListener listener;
    CFrame* frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
    auto* knob = new CKnob(CRect(0, 0, 100, 100), &listener, 3, nullptr, nullptr);
    frame->addView(knob);
    knob->setMin(-10.f);
    knob->setMax(10.f);
    knob->setValue(0.f);
    EXPECT_TRUE(frame->dispatchMouseWheel(CPoint(50, 50), 1.f, CButtonState()));
    EXPECT_NEAR(knob->getValue(), 0.2f, 1e-6);
    frame->dispatchMouseWheel(CPoint(50, 50), -1.f, CButtonState(CControl::kZoomModifier));
    EXPECT_NEAR(knob->getValue(), 0.18f, 1e-6);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"begin 3", "value 0.200000", "end 3", "begin 3",
                                                      "value 0.180000", "end 3"}));
    knob->setValue(9.9f);
    frame->dispatchMouseWheel(CPoint(50, 50), 1.f, CButtonState());
    frame->dispatchMouseWheel(CPoint(50, 50), 1.f, CButtonState());
    EXPECT_FLOAT_EQ(knob->getValue(), 10.f);
    EXPECT_FALSE(frame->dispatchMouseWheel(CPoint(150, 150), 1.f, CButtonState())) << "nothing under the pointer";
    frame->forget();
}

TEST(SegmentButton, ClickSelectsSegmentAndValueIsIndexOverCountMinusOne)
{
    RecordingListener listener;
    CFrame* frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
    auto* seg = new CSegmentButton(CRect(0, 0, 94, 19), &listener, 6);
    for (int i = 0; i < 4; ++i)
        seg->addSegment(CSegmentButton::Segment());
    frame->addView(seg);
    EXPECT_EQ(seg->getSegments()[1].rect, CRect(23.5, 0, 47, 19));

    frame->dispatchMouseDown(CPoint(50, 10), CButtonState(kLButton));
    EXPECT_EQ(seg->getSelectedSegment(), 2u);
    EXPECT_FLOAT_EQ(seg->getValue(), 2.f / 3.f);
    ASSERT_EQ(listener.log.size(), 3u);
    EXPECT_EQ(listener.log[0], "begin 6");
    EXPECT_EQ(listener.log[2], "end 6");

    listener.log.clear();
    frame->dispatchMouseDown(CPoint(50, 10), CButtonState(kLButton));
    frame->dispatchMouseDown(CPoint(5, 10), CButtonState(kRButton));
    EXPECT_TRUE(listener.log.empty()) << "same segment or right button: nothing";
    seg->setValue(0.999f);
    EXPECT_EQ(seg->getSelectedSegment(), 2u) << "selection truncates";
    frame->forget();
}

TEST(OnOffButton, ReleaseInsideTogglesWithoutSetValue)
{
    RecordingListener listener;
    CFrame* frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
    auto* b = new COnOffButton(CRect(10, 10, 35, 35), &listener, 7);
    frame->addView(b);
    frame->dispatchMouseDown(CPoint(20, 20), CButtonState(kLButton));
    frame->dispatchMouseUp(CPoint(20, 20), CButtonState(kLButton));
    EXPECT_FLOAT_EQ(b->getValue(), 1.f);
    frame->dispatchMouseDown(CPoint(20, 20), CButtonState(kLButton));
    frame->dispatchMouseUp(CPoint(60, 60), CButtonState(kLButton));
    EXPECT_FLOAT_EQ(b->getValue(), 1.f) << "released outside: no toggle";
    const std::vector<std::string> expected = {"begin 7", "value 1.000000", "end 7"};
    EXPECT_EQ(listener.log, expected);
    frame->forget();
}
