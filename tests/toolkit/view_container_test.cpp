// Stacking order, hit-testing, mouse routing and ownership of containers.
#include <gtest/gtest.h>

#include "toolkit/cframe.h"
#include "toolkit/cviewcontainer.h"

using namespace VSTGUI;

namespace {

class ClickView : public CView {
public:
    ClickView(const CRect& r, CMouseEventResult result, int* deathCount = nullptr)
        : CView(r), answer(result), deaths(deathCount) {}
    ~ClickView() override { if (deaths) ++*deaths; }
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState&) override
    {
        ++downs;
        lastDown = where;
        return answer;
    }
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState&) override
    {
        ++ups;
        lastUp = where;
        return kMouseEventHandled;
    }
    CMouseEventResult answer;
    int* deaths;
    int downs = 0;
    int ups = 0;
    CPoint lastDown;
    CPoint lastUp;
};

// A view whose click makes the host close the editor: the frame takes every
// panel down, this one's included, before the click returns.
class ClosingView : public ClickView {
public:
    ClosingView(const CRect& r, CMouseEventResult result, CViewContainer* root, int* deathCount)
        : ClickView(r, result, deathCount), frame(root) {}
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override
    {
        const CMouseEventResult r = ClickView::onMouseDown(where, buttons);
        frame->removeAll();
        return r;
    }
    CViewContainer* frame;
};

} // namespace

TEST(ViewContainer, TopmostChildIsHitFirstAndMouseableAreaDecides)
{
    CViewContainer c(CRect(10, 10, 110, 110));
    auto* bottom = new ClickView(CRect(0, 0, 50, 50), kMouseEventHandled);
    auto* top = new ClickView(CRect(20, 20, 70, 70), kMouseEventHandled);
    c.addView(bottom);
    c.addView(top);
    EXPECT_EQ(c.getNbViews(), 2);
    EXPECT_EQ(c.getView(0), bottom);
    EXPECT_EQ(c.getView(1), top);

    struct Case { CPoint where; CView* expected; };
    const Case cases[] = {
        {{35, 35}, top},        // (25, 25) inside: both overlap, the later one wins
        {{15, 15}, bottom},     // only the bottom view
        {{80, 80}, nullptr},    // outside both
        {{79.9, 79.9}, top},    // last pixel of the top view
        {{60, 15}, nullptr},    // local (50, 5): the right edge of bottom lies outside it
        {{60, 30}, top},        // local (50, 20): outside bottom, inside top
        {{9, 9}, nullptr},      // outside the container
    };
    for (const Case& k : cases)
        EXPECT_EQ(c.getViewAt(k.where), k.expected) << k.where.x << "," << k.where.y;

    top->setMouseableArea(CRect(60, 60, 70, 70));
    EXPECT_EQ(c.getViewAt(CPoint(35, 35)), bottom);
    top->setMouseEnabled(false);
    EXPECT_EQ(c.getViewAt(CPoint(75, 75)), nullptr);
    top->setMouseEnabled(true);
    top->setVisible(false);
    EXPECT_EQ(c.getViewAt(CPoint(75, 75)), nullptr);
}

TEST(ViewContainer, MouseEventsArriveInParentCoordinatesAndUpGoesToTheDownView)
{
    CFrame* frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
    auto* outer = new CViewContainer(CRect(50, 40, 150, 140));
    auto* inner = new CViewContainer(CRect(10, 20, 90, 90));
    auto* view = new ClickView(CRect(5, 5, 30, 30), kMouseEventHandled);
    inner->addView(view);
    outer->addView(inner);
    frame->addView(outer);

    frame->dispatchMouseDown(CPoint(70, 70), CButtonState(kLButton));
    EXPECT_EQ(view->downs, 1);
    EXPECT_EQ(view->lastDown, CPoint(10, 10)); // 70 - 50 - 10, 70 - 40 - 20
    // The release lands outside every view but still reaches the pressed one.
    frame->dispatchMouseUp(CPoint(195, 5), CButtonState(kLButton));
    EXPECT_EQ(view->ups, 1);
    EXPECT_EQ(view->lastUp, CPoint(135, -55));
    EXPECT_EQ(view->localToFrame(CRect(5, 5, 30, 30)), CRect(65, 65, 90, 90));
    frame->forget();
}

TEST(ViewContainer, UnhandledClickFallsThroughTransparentViewsOnly)
{
    CViewContainer c(CRect(0, 0, 100, 100));
    auto* below = new ClickView(CRect(0, 0, 100, 100), kMouseEventHandled);
    auto* above = new ClickView(CRect(0, 0, 100, 100), kMouseEventNotHandled);
    c.addView(below);
    c.addView(above);
    CPoint p(10, 10);

    c.onMouseDown(p, CButtonState(kLButton));
    EXPECT_EQ(above->downs, 1);
    EXPECT_EQ(below->downs, 0);

    above->setTransparency(true);
    c.onMouseDown(p, CButtonState(kLButton));
    EXPECT_EQ(above->downs, 2);
    EXPECT_EQ(below->downs, 1);
}

TEST(ViewContainer, OwnsItsChildrenAndRemoveCanHandTheReferenceBack)
{
    int deaths = 0;
    auto* c = new CViewContainer(CRect(0, 0, 10, 10));
    auto* kept = new ClickView(CRect(), kMouseEventHandled, &deaths);
    auto* dropped = new ClickView(CRect(), kMouseEventHandled, &deaths);
    auto* shared = new ClickView(CRect(), kMouseEventHandled, &deaths);
    c->addView(kept);
    c->addView(dropped);
    c->addView(shared);
    shared->remember();
    EXPECT_FALSE(c->addView(kept)) << "a view has one parent";

    EXPECT_TRUE(c->removeView(kept, false));
    EXPECT_TRUE(c->removeView(dropped));
    EXPECT_EQ(deaths, 1);
    c->forget();
    EXPECT_EQ(deaths, 1) << "kept and shared still have references";
    kept->forget();
    shared->forget();
    EXPECT_EQ(deaths, 3);
}

// Nothing is touched after a click closed the editor: not the clicked view,
// not its panel, not the siblings that went with them, whatever the view
// answered and however transparent it is.
TEST(ViewContainer, AClickThatClosesTheEditorTouchesNothingAfterwards)
{
    struct Case {
        CMouseEventResult answer;
        bool transparent;
    };
    const Case cases[] = {{kMouseEventNotHandled, false}, {kMouseEventNotHandled, true},
                          {kMouseEventHandled, false},    {kMouseEventHandled, true},
                          {kMouseEventNotImplemented, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.answer << (k.transparent ? " transparent" : ""));
        int deaths = 0;
        CFrame* frame = new CFrame(CRect(0, 0, 200, 200), nullptr);
        auto* below = new CViewContainer(CRect(0, 0, 200, 200));
        auto* underneath = new ClickView(CRect(0, 0, 200, 200), kMouseEventHandled, &deaths);
        below->addView(underneath);
        auto* panel = new CViewContainer(CRect(10, 10, 190, 190));
        auto* sibling = new ClickView(CRect(0, 0, 180, 180), kMouseEventHandled, &deaths);
        auto* knob = new ClosingView(CRect(10, 10, 50, 50), k.answer, frame, &deaths);
        knob->setTransparency(k.transparent);
        panel->setTransparency(k.transparent);
        panel->addView(sibling);
        panel->addView(knob);
        auto* above = new CViewContainer(CRect(150, 150, 200, 200));
        frame->addView(below);
        frame->addView(panel);
        frame->addView(above);

        frame->dispatchMouseDown(CPoint(30, 30), CButtonState(kRButton));
        EXPECT_EQ(deaths, 3) << "every view went with the editor, and none was clicked after";
        EXPECT_EQ(frame->getNbViews(), 0);
        frame->dispatchMouseUp(CPoint(30, 30), CButtonState(kRButton));
        frame->forget();
    }
}
