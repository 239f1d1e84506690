// Content scale in the toolkit: the desktop's factor, device pixels, the
// sharper artwork and offscreen pictures at a factor.
#include <gtest/gtest.h>

#include <cairo.h>

#include "toolkit/cbitmap.h"
#include "toolkit/cframe.h"
#include "toolkit/x11_desktop_scale.h"

using namespace VSTGUI;

TEST(DesktopScale, XftDpiOver96ToTheNearestQuarterWithinOneToFour)
{
    const struct {
        const char* resources;
        double scale;
    } cases[] = {
        {"Xft.dpi:\t96\n", 1.0},       {"Xft.dpi:\t192\n", 2.0},     {"Xft.dpi: 120", 1.25},
        {"Xft.dpi:\t110\n", 1.25},     {"Xft.dpi:\t100\n", 1.0},     {"Xft.dpi:\t144.0\n", 1.5},
        {"Xft.dpi:\t72\n", 1.0},       {"Xft.dpi:\t1000\n", 4.0},    {"Xft.dpi:\t-5\n", 1.0},
        {"Xft.dpi:\tlarge\n", 1.0},    {"Xcursor.size:\t24\n", 1.0}, {"", 1.0},
        {"Xft.antialias:\t1\nXft.dpi:\t288\nXft.rgba:\trgb\n", 3.0},
        {"MyXft.dpi:\t192\n", 1.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(X11::desktopScaleFromResources(c.resources), c.scale) << c.resources;
}

TEST(FrameScale, DevicePixelsCoverAnAreaOutwardAndPicturesGrowWithTheFactor)
{
    CFrame* frame = new CFrame(CRect(0, 0, 710, 256), nullptr);
    frame->setBackgroundColor(CColor(219, 219, 219, 255));
    EXPECT_EQ(frame->toDevicePixels(CRect(10, 10, 20, 20)), CRect(10, 10, 20, 20));
    frame->setScaleFactor(1.5);
    EXPECT_EQ(frame->toDevicePixels(CRect(1, 1, 3, 3)), CRect(1, 1, 5, 5));
    EXPECT_EQ(frame->toDevicePixels(CRect(0, 0, 710, 256)), CRect(0, 0, 1065, 384));
    frame->setScaleFactor(2);
    cairo_surface_t* image = frame->createOffscreenImage();
    EXPECT_EQ(cairo_image_surface_get_width(image), 1420);
    EXPECT_EQ(cairo_image_surface_get_height(image), 512);
    cairo_surface_destroy(image);
    frame->forget();
}

TEST(BitmapScale, EveryEditorImageHasItsTwiceAsLargeTwin)
{
    for (const char* name : {"KnobBackground", "KnobBackground_middle", "KnobBackground_small", "BottonBackround_L",
                             "BottonBackround_H", "editKlickBackground", "editKlickHighLightBackground", "ButtonInfo",
                             "ButtonInfoHighLight", "ButtonM", "logo"}) {
        CBitmap* bitmap = new CBitmap(CResourceDescription(name));
        ASSERT_TRUE(bitmap->isLoaded()) << name;
        EXPECT_EQ(bitmap->getSurfaceForScale(1.0), bitmap->getSurface()) << name;
        cairo_surface_t* sharp = bitmap->getSurfaceForScale(2.0);
        ASSERT_NE(sharp, bitmap->getSurface()) << name;
        EXPECT_EQ(cairo_image_surface_get_width(sharp), 2 * bitmap->getWidth()) << name;
        EXPECT_EQ(cairo_image_surface_get_height(sharp), 2 * bitmap->getHeight()) << name;
        EXPECT_EQ(bitmap->getSurfaceForScale(1.25), sharp) << name;
        bitmap->forget();
    }
}
