// Content scaling: the view's size, its window, its picture and its mouse
// handling at factors other than 1, and the factor a desktop asks for.
#include <cmath>
#include <limits>

#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include "gui_fixture.h"
#include "reference_picture.h"

using namespace Steinberg;
using gui_test::EditorTest;

namespace {

IPlugViewContentScaleSupport::ScaleFactor kNaN = std::numeric_limits<float>::quiet_NaN();

tresult setScale(IPlugView* view, float factor)
{
    IPlugViewContentScaleSupport* scaling = nullptr;
    if (view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)) != kResultOk ||
        !scaling)
        return kNoInterface;
    const tresult r = scaling->setContentScaleFactor(factor);
    scaling->release();
    return r;
}

std::pair<int, int> sizeOf(IPlugView* view)
{
    ViewRect r;
    view->getSize(&r);
    return {r.getWidth(), r.getHeight()};
}

std::pair<int, int> editorWindowSize(gui_test::GuiHost& host, IPlugView* view)
{
    VSTGUI::IEditorInspection* inspection = host.inspect(view);
    const uint32 id = inspection ? inspection->getWindowId() : 0;
    if (inspection)
        inspection->release();
    return id ? host.windowSize(id) : std::pair<int, int>(0, 0);
}

// The editor resizes its window on its own connection: wait until the
// server has done so.
std::pair<int, int> editorWindowSizeOnceItIs(gui_test::GuiHost& host, IPlugView* view, std::pair<int, int> expected)
{
    host.loop()->runUntil([&] { return editorWindowSize(host, view) == expected; }, std::chrono::seconds(5));
    return editorWindowSize(host, view);
}

} // namespace

TEST_F(EditorTest, FactorsFromOneToFourSetTheSizeAndOthersAreRefused)
{
    IPlugView* view = host.createView();
    ASSERT_NE(view, nullptr);
    const struct {
        float factor;
        int width, height;
    } accepted[] = {{2.f, 1420, 512}, {1.25f, 888, 320}, {1.5f, 1065, 384}, {4.f, 2840, 1024}, {1.f, 710, 256}};
    for (const auto& c : accepted) {
        EXPECT_EQ(setScale(view, c.factor), kResultTrue) << c.factor;
        EXPECT_EQ(sizeOf(view), std::make_pair(c.width, c.height)) << c.factor;
    }
    for (float refused : {0.f, 0.5f, 0.99f, 4.01f, -1.f, 100.f, kNaN}) {
        EXPECT_EQ(setScale(view, refused), kResultFalse) << refused;
        EXPECT_EQ(sizeOf(view), std::make_pair(710, 256)) << refused;
    }
    view->release();
}

TEST_F(EditorTest, AtFactorTwoTheWindowIsTwiceAsLargeLooksLikeItsReferenceAndControlsWork)
{
    IPlugView* view = host.createView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(setScale(view, 2.f), kResultTrue);
    ASSERT_EQ(sizeOf(view), std::make_pair(1420, 512));
    const xcb_window_t parent = host.createWindow(1420, 512);
    ASSERT_EQ(host.attach(view, parent), kResultOk);
    host.loop()->runFor(std::chrono::milliseconds(400));
    EXPECT_EQ(editorWindowSize(host, view), std::make_pair(1420, 512));
    gui_test::expectLikeReference(host, view, "editor-scale2.png");

    // "Mix" (0.8): press at the knob's left edge (112, 178 in editor units)
    // and drag 40 window pixels up: 20 units, a tenth of the travel.
    host.drag(224, 356, 224, 316);
    EXPECT_NEAR(host.controller()->getParamNormalized(0), 0.9, 0.011);
    const auto events = host.eventsFor(0);
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events.front().kind, host::EditEvent::kBegin);
    EXPECT_EQ(events.back().kind, host::EditEvent::kEnd);

    // The model menu's popup and the preset row at twice their positions:
    // "Cosmic Defect" (the fourth model) and slot 3.
    host.click(248, 146);
    host.click(248, 2 * (86 + 1 + 3 * 18 + 9));
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(8), 0.75);
    host.click(2 * (546 + 2 * 23 + 12), 140);
    double slot = -1;
    for (const auto& e : host.eventsFor(6))
        if (e.kind == host::EditEvent::kPerform)
            slot = e.value;
    EXPECT_NEAR(slot, 2.0 / 3.0, 1e-6);
    closeEditor(view);
}

TEST_F(EditorTest, AnAttachedViewAsksTheHostToResizeAndWorksAtTheNewFactor)
{
    xcb_window_t parent = 0;
    IPlugView* view = openEditor(&parent);
    ASSERT_NE(view, nullptr);
    host.frame()->resizeRequests.clear();

    ASSERT_EQ(setScale(view, 1.5f), kResultTrue);
    ASSERT_EQ(host.frame()->resizeRequests.size(), 1u);
    EXPECT_EQ(host.frame()->resizeRequests[0].getWidth(), 1065);
    EXPECT_EQ(host.frame()->resizeRequests[0].getHeight(), 384);
    EXPECT_EQ(sizeOf(view), std::make_pair(1065, 384));
    EXPECT_EQ(editorWindowSizeOnceItIs(host, view, {1065, 384}), std::make_pair(1065, 384));

    // "Volume" knob (190, 142, 262, 214): from x 200 drag 30 window pixels
    // up, 20 units at factor 1.5.
    const uint32_t enlarged[] = {1065, 384};
    xcb_configure_window(host.connection(), parent, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, enlarged);
    xcb_flush(host.connection());
    host.loop()->runFor(std::chrono::milliseconds(300));
    const double before = host.controller()->getParamNormalized(2);
    ASSERT_LT(before, 0.85);
    host.drag(300, 267, 300, 237);
    EXPECT_NEAR(host.controller()->getParamNormalized(2), before + 0.1, 0.011);

    // Back at 1 the picture is the one of factor 1 again.
    host.frame()->resizeRequests.clear();
    ASSERT_EQ(setScale(view, 1.f), kResultTrue);
    ASSERT_EQ(host.frame()->resizeRequests.size(), 1u);
    EXPECT_EQ(editorWindowSizeOnceItIs(host, view, {710, 256}), std::make_pair(710, 256));
    host.controller()->setParamNormalized(2, before);
    host.loop()->runFor(std::chrono::milliseconds(400));
    gui_test::expectLikeReference(host, view, "editor-default.png");
    closeEditor(view);
}

TEST_F(EditorTest, WithoutAFactorFromTheHostTheDesktopsXftDpiSetsIt)
{
    const struct {
        const char* resources;
        int width, height;
    } cases[] = {
        {"Xft.dpi:\t192\n", 1420, 512},
        {"Xft.antialias:\t1\nXft.dpi:\t120\nXft.hinting:\t1\n", 888, 320},
        {"Xft.dpi: 144", 1065, 384},
        {"Xft.dpi:\t110\n", 888, 320},
        {"Xft.dpi:\t72\n", 710, 256},
        {"Xft.dpi:\t960\n", 2840, 1024},
        {"Xcursor.size:\t24\n", 710, 256},
        {"", 710, 256},
    };
    for (const auto& c : cases) {
        host.setResources(c.resources);
        IPlugView* view = host.createView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(sizeOf(view), std::make_pair(c.width, c.height)) << c.resources;
        view->release();
    }
}
