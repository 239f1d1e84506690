#include "reference_picture.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "picture_check.h"

namespace gui_test {

std::string referencePath(const std::string& name) { return std::string(TRUMBLEX44_GUI_REFERENCE) + "/" + name; }

void expectLikeReference(GuiHost& host, Steinberg::IPlugView* view, const std::string& name)
{
    // Keep the pointer off the controls.
    if (!host.pointerAt(1000, 700))
        host.xdotool({"mousemove", "--sync", "1000", "700"});
    host.loop()->runFor(std::chrono::milliseconds(100));
    VSTGUI::IEditorInspection* inspection = host.inspect(view);
    ASSERT_NE(inspection, nullptr);
    cairo_surface_t* shot = host.grabWindow(inspection->getWindowId());
    inspection->release();
    ASSERT_NE(shot, nullptr);
    expectPictureLikeReference(host, shot, name);
    cairo_surface_destroy(shot);
}

void expectPictureLikeReference(GuiHost& host, cairo_surface_t* shot, const std::string& name)
{
    const std::string artefact = host.artefactPath(name);
    ASSERT_EQ(cairo_surface_write_to_png(shot, artefact.c_str()), CAIRO_STATUS_SUCCESS);
    const std::string reference = referencePath(name);
    struct stat st;
    ASSERT_EQ(stat(reference.c_str(), &st), 0) << "no reference " << reference << "; this run's picture is " << artefact;
    cairo_surface_t* expected = cairo_image_surface_create_from_png(reference.c_str());
    ASSERT_EQ(cairo_surface_status(expected), CAIRO_STATUS_SUCCESS);
    const PictureDifference d = comparePictures(shot, expected);
    EXPECT_TRUE(looksTheSame(d)) << describe(d) << ": " << artefact << " against " << reference;
    cairo_surface_destroy(expected);
}

} // namespace gui_test
