// The real window's pixels against the frame's offscreen rendering.
#include "gui_fixture.h"

using namespace Steinberg;
using gui_test::EditorTest;

TEST_F(EditorTest, ScreenshotOfTheWindowMatchesTheOffscreenRendering)
{
    xcb_window_t parent = 0;
    IPlugView* view = openEditor(&parent);
    ASSERT_NE(view, nullptr);
    // Keep the pointer off the controls.
    host.xdotool({"mousemove", "--sync", "1000", "700"});
    host.loop()->runFor(std::chrono::milliseconds(300));

    VSTGUI::IEditorInspection* inspection = host.inspect(view);
    ASSERT_NE(inspection, nullptr);
    const std::string offscreenPath = host.artefactPath("editor-offscreen.png");
    ASSERT_EQ(inspection->renderToPNG(offscreenPath.c_str()), kResultOk);
    const xcb_window_t editorWindow = inspection->getWindowId();
    inspection->release();

    cairo_surface_t* shot = host.grabWindow(editorWindow);
    ASSERT_NE(shot, nullptr);
    const std::string shotPath = host.artefactPath("editor-screenshot.png");
    ASSERT_EQ(cairo_surface_write_to_png(shot, shotPath.c_str()), CAIRO_STATUS_SUCCESS);
    cairo_surface_t* offscreen = cairo_image_surface_create_from_png(offscreenPath.c_str());
    ASSERT_EQ(cairo_image_surface_get_width(shot), 710);
    ASSERT_EQ(cairo_image_surface_get_height(shot), 256);
    ASSERT_EQ(cairo_image_surface_get_width(offscreen), 710);

    const int ss = cairo_image_surface_get_stride(shot);
    const int os = cairo_image_surface_get_stride(offscreen);
    int different = 0;
    for (int y = 0; y < 256; ++y) {
        const auto* a = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(shot) + y * ss);
        const auto* b = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(offscreen) + y * os);
        for (int x = 0; x < 710; ++x)
            different += (a[x] & 0xFFFFFF) != (b[x] & 0xFFFFFF);
    }
    EXPECT_EQ(different, 0) << "screenshot " << shotPath << " offscreen " << offscreenPath;
    // The panel grey shows where nothing is drawn.
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(shot) + 250 * ss)[5] & 0xFFFFFF,
              0xDBDBDBu);
    cairo_surface_destroy(shot);
    cairo_surface_destroy(offscreen);
    closeEditor(view);
}
