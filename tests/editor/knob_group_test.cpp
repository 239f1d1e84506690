// Knob groups: geometry from the bitmap and sizes, the hidden value display.
#include "editor/controls/my_knob_group.h"
#include "editor_fixture.h"

using namespace VSTGUI;
using editor_test::EditorUnitTest;

namespace {

// Builds a group the way the editor's groups do, with a chosen bitmap.
class TestGroup : public MyKnobGroup {
public:
    // Passes fixed display and label sizes, so the expected rectangles vary only with the bitmap.
    TestGroup(const CPoint& position, CBitmap* knobBitmap, const CParamSpec& record, IControlListener* l)
    {
        // The display's range is the record's plain range; black text on a transparent frame and
        // background.
        const KnobDisplayStyle displayStyle{record.minValue, record.maxValue, kNormalFont, CColor(0, 0, 0, 255),
                                       kTransparentCColor, kTransparentCColor};
        const KnobLabelStyle labelStyle{nullptr, kNormalFont, CColor(0, 0, 0, 255), kTransparentCColor,
                                   kTransparentCColor};
        const KnobHandleStyle handleStyle{CColor(220, 0, 0, 255), kTransparentCColor, 1.0};
        // The display is 50 × 20 and the label 70 × 15, as the expected rectangles bear out;
        // position is the centre of the group's top edge.
        build(position, CPoint(50, 20), CPoint(70, 15), &displayStyle, &labelStyle, &handleStyle, record, l, knobBitmap, nullptr,
              nullptr);
    }
};

} // namespace

TEST_F(EditorUnitTest, GroupGeometryFollowsBitmapDisplayAndLabelSizes)
{
    struct Case { const char* bitmap; CRect group, display, knob, label; };
    // Heights are 20 + knob + 15, e.g. 20 + 72 + 15 = 107 for the small bitmap. Display and label
    // are centred: (72 - 50) / 2 = 11 and (72 - 70) / 2 = 1; at 97 wide, 23.5 and 13.5.
    const Case cases[] = {
        {"KnobBackground_small", CRect(0, 0, 72, 107), CRect(11, 0, 61, 20), CRect(0, 20, 72, 92),
         CRect(1, 92, 71, 107)},
        {"KnobBackground_middle", CRect(0, 0, 97, 132), CRect(23.5, 0, 73.5, 20), CRect(0, 20, 97, 117),
         CRect(13.5, 117, 83.5, 132)},
        {"KnobBackground", CRect(0, 0, 134, 169), CRect(42, 0, 92, 20), CRect(0, 20, 134, 154),
         CRect(32, 154, 102, 169)},
        // A missing bitmap: as wide as the label, a knob of size 0.
        {"NoSuchKnob", CRect(0, 0, 70, 35), CRect(10, 0, 60, 20), CRect(35, 20, 35, 20), CRect(0, 20, 70, 35)},
    };
    for (const Case& k : cases) {
        CBitmap* b = bitmap(k.bitmap);
        // Centring at half the width plus 100 puts the group's left edge at x = 100, its top at y
        // = 50.
        auto* group = new TestGroup(CPoint(k.group.getWidth() / 2 + 100, 50), b, record("Bal1", 0.8f), editor);
        CRect expected = k.group;
        expected.offset(100, 50);
        EXPECT_EQ(group->getViewSize(), expected) << k.bitmap;
        EXPECT_EQ(group->getMouseableArea(), expected) << k.bitmap;
        // Child rectangles are relative to the group, so they are compared unshifted.
        EXPECT_EQ(group->getDisplay()->getViewSize(), k.display) << k.bitmap;
        EXPECT_EQ(group->getKnob()->getViewSize(), k.knob) << k.bitmap;
        EXPECT_EQ(group->getLabel()->getViewSize(), k.label) << k.bitmap;
        EXPECT_EQ(group->getLabel()->getText(), "Mix");
        EXPECT_TRUE(group->getTransparency());
        EXPECT_EQ(editor->getBoundControlCount(), 1) << "the knob is bound to its parameter";
        // The group is in no frame, so forget() drops its last reference, which must unbind the
        // knob.
        group->forget();
        EXPECT_EQ(editor->getBoundControlCount(), 0) << "and unbound with its group";
    }
}

TEST_F(EditorUnitTest, DisplayShowsThePlainValueOnlyWhileTheKnobIsHeld)
{
    // GainIn1 at normalised 0.575 reads 3.00; the group spans x 100 to 172.
    auto* group = new TestGroup(CPoint(136, 0), bitmap("KnobBackground_small"), record("GainIn1", 0.575f), editor);
    frame->addView(group);
    MyKnob* knob = group->getKnob();
    CParamDisplay* display = group->getDisplay();
    EXPECT_FLOAT_EQ(knob->getValue(), 0.575f);
    EXPECT_EQ(display->getDisplayText(), "3.00");
    EXPECT_TRUE(display->getTransparency());
    EXPECT_EQ(display->getFontColor(), kTransparentCColor);

    // (136, 56) is the knob's centre: 100 + 72 / 2 across, 20 + 72 / 2 down.
    frame->dispatchMouseDown(CPoint(136, 56), CButtonState(kLButton));
    EXPECT_FALSE(display->getTransparency());
    EXPECT_EQ(display->getFontColor(), CColor(0, 0, 0, 255));
    frame->dispatchMouseUp(CPoint(136, 56), CButtonState(kLButton));
    EXPECT_TRUE(display->getTransparency());
    EXPECT_EQ(display->getFontColor(), kTransparentCColor);
}

TEST_F(EditorUnitTest, KnobSetValueSkipsRepeatsAndClampsWhileTheDisplayGetsThePlainValue)
{
    // The two groups span x 0 to 72 and 100 to 172, so they do not overlap.
    auto* volume = new TestGroup(CPoint(36, 0), bitmap("KnobBackground_small"), record("GainOut1", 0.4f), editor);
    auto* mix = new TestGroup(CPoint(136, 0), bitmap("KnobBackground_small"), record("Bal1", 0.8f), editor);
    frame->addView(volume);
    frame->addView(mix);
    EXPECT_EQ(mix->getDisplay()->getDisplayText(), "0.80");

    MyKnob* knob = volume->getKnob();
    knob->setValue(0.5f);
    // Sets the display by hand; the next setValue(0.5f) repeats the knob's value, so it must leave
    // -3 in place.
    volume->getDisplay()->setValue(-3.f);
    knob->setValue(0.5f);
    EXPECT_FLOAT_EQ(volume->getDisplay()->getValue(), -3.f) << "an unchanged value leaves the display alone";

    // 1.5 is clamped to 1, and the display then gets the record's plain value at 1, which for
    // GainOut1 is 20.
    knob->setValue(1.5f);
    EXPECT_FLOAT_EQ(knob->getValue(), 1.f);
    EXPECT_FLOAT_EQ(volume->getDisplay()->getValue(), 20.f);
}

TEST_F(EditorUnitTest, AutomationReachesTheKnobThroughTheBindingWithoutShowingTheValue)
{
    auto* group = new TestGroup(CPoint(136, 0), bitmap("KnobBackground_middle"), record("Rel1", 0.2f), editor);
    frame->addView(group);
    // Parameter 4 is the one the Rel1 knob is bound to; the fixture's editor is bound to this
    // thread, so the value arrives at once, not on the timer.
    controller->setParamNormalized(4, 0.9);
    EXPECT_FLOAT_EQ(group->getKnob()->getValue(), 0.9f);
    EXPECT_FLOAT_EQ(group->getDisplay()->getValue(), find_param_spec("Rel1")->toPlain(0.9f));
    // The display follows the value but stays hidden, as no mouse press has happened.
    EXPECT_TRUE(group->getDisplay()->getTransparency());
}
