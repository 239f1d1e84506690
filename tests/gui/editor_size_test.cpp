// The editor has one size: hosts that propose others are refused, and a
// window the host enlarges shows panel grey around the editor.
#include "gui_fixture.h"
#include "picture_check.h"
#include "reference_picture.h"

using namespace Steinberg;
using gui_test::EditorTest;

TEST_F(EditorTest, OnlyTheEditorsOwnSizeIsAcceptedBeforeAndAfterAttach)
{
    IPlugView* view = host.createView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->canResize(), kResultFalse);
    for (ViewRect wrong : {ViewRect(0, 0, 800, 300), ViewRect(0, 0, 0, 0), ViewRect(0, 0, 710, 255),
                           ViewRect(5, 5, 715, 256)}) {
        ViewRect proposed = wrong;
        EXPECT_EQ(view->onSize(&proposed), kResultFalse) << wrong.getWidth() << " x " << wrong.getHeight();
        EXPECT_EQ(view->checkSizeConstraint(&proposed), kResultFalse);
        EXPECT_EQ(proposed.left, wrong.left) << "the host's origin stays";
        EXPECT_EQ(proposed.getWidth(), 710) << "corrected to the one size";
        EXPECT_EQ(proposed.getHeight(), 256);
    }
    EXPECT_EQ(view->onSize(nullptr), kInvalidArgument);
    EXPECT_EQ(view->checkSizeConstraint(nullptr), kInvalidArgument);
    ViewRect right(20, 30, 730, 286);
    EXPECT_EQ(view->checkSizeConstraint(&right), kResultTrue);
    EXPECT_EQ(view->onSize(&right), kResultTrue);

    const xcb_window_t parent = host.createWindow(710, 256);
    ASSERT_EQ(host.attach(view, parent), kResultOk) << "a refused size never reaches the window";
    host.loop()->runFor(std::chrono::milliseconds(300));
    ViewRect wrong(0, 0, 1000, 500);
    EXPECT_EQ(view->onSize(&wrong), kResultFalse);
    ViewRect now;
    view->getSize(&now);
    EXPECT_EQ(now.getWidth(), 710);
    EXPECT_EQ(now.getHeight(), 256);
    EXPECT_EQ(host.describeFrame(view).size(), 7u);
    closeEditor(view);
}

TEST_F(EditorTest, AWindowTheHostEnlargesShowsPanelGreyAroundTheEditor)
{
    xcb_window_t parent = 0;
    IPlugView* view = openEditor(&parent);
    ASSERT_NE(view, nullptr);
    VSTGUI::IEditorInspection* inspection = host.inspect(view);
    ASSERT_NE(inspection, nullptr);
    const uint32_t window = inspection->getWindowId();
    inspection->release();
    // Hosts that fill their window with the editor resize both.
    const uint32_t size[] = {900, 420};
    for (uint32_t w : {static_cast<uint32_t>(parent), window})
        xcb_configure_window(host.connection(), w, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    xcb_flush(host.connection());
    host.loop()->runFor(std::chrono::milliseconds(400));
    ASSERT_EQ(host.windowSize(window), std::make_pair(900, 420));

    if (!host.pointerAt(1000, 700))
        host.xdotool({"mousemove", "--sync", "1000", "700"});
    cairo_surface_t* shot = host.grabWindow(window);
    ASSERT_NE(shot, nullptr);
    cairo_surface_write_to_png(shot, host.artefactPath("editor-enlarged.png").c_str());
    constexpr uint32_t kPanelGrey = 0xDBDBDB;
    int notGrey = 0;
    for (int y = 0; y < 420; ++y)
        for (int x = 0; x < 900; ++x)
            if ((x >= 710 || y >= 256) && gui_test::pixelAt(shot, x, y) != kPanelGrey)
                ++notGrey;
    EXPECT_EQ(notGrey, 0) << "pixels beyond the editor that are not panel grey";

    // The editor itself is unchanged in the top left corner.
    cairo_surface_t* editor = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 710, 256);
    cairo_t* cr = cairo_create(editor);
    cairo_set_source_surface(cr, shot, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    gui_test::expectPictureLikeReference(host, editor, "editor-default.png");
    cairo_surface_destroy(editor);
    cairo_surface_destroy(shot);
    closeEditor(view);
}
