// Redraw areas, offscreen drawing and embedded images.
#include <gtest/gtest.h>

#include <cairo.h>

#include "toolkit/cbitmap.h"
#include "toolkit/cframe.h"
#include "toolkit/ctextlabel.h"

using namespace VSTGUI;

namespace {

uint32_t pixelAt(cairo_surface_t* s, int x, int y)
{
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    return reinterpret_cast<const uint32_t*>(data + y * stride)[x];
}

} // namespace

TEST(Frame, DirtyAreasCoalesceAndStayInsideTheFrame)
{
    CFrame* frame = new CFrame(CRect(0, 0, 100, 100), nullptr);
    frame->invalidRect(CRect(10, 10, 20, 20));
    frame->invalidRect(CRect(15.5, 15.5, 30.2, 25));
    ASSERT_EQ(frame->getDirtyRects().size(), 1u);
    EXPECT_EQ(frame->getDirtyRects()[0], CRect(10, 10, 31, 25)) << "merged and rounded outwards";

    frame->invalidRect(CRect(50, 50, 60, 60));
    frame->invalidRect(CRect(90, 90, 200, 200));
    frame->invalidRect(CRect(-10, -10, -1, -1));
    ASSERT_EQ(frame->getDirtyRects().size(), 3u);
    EXPECT_EQ(frame->getDirtyRects()[2], CRect(90, 90, 100, 100));

    // A child's redraw arrives in frame coordinates.
    auto* box = new CViewContainer(CRect(40, 0, 80, 30));
    auto* inner = new CView(CRect(1, 2, 5, 6));
    box->addView(inner);
    frame->addView(box);
    inner->setDirty(true);
    bool found = false;
    for (const CRect& r : frame->getDirtyRects())
        found |= r.left <= 41 && r.top <= 2 && r.right >= 45 && r.bottom >= 6;
    EXPECT_TRUE(found);

    // Many separate areas fold into one.
    for (int i = 0; i < 20; ++i)
        frame->invalidRect(CRect(i * 5, 95, i * 5 + 1, 96));
    EXPECT_LE(frame->getDirtyRects().size(), 8u);
    frame->forget();
}

TEST(Frame, OffscreenImageShowsBackgroundsInStackingOrder)
{
    CFrame* frame = new CFrame(CRect(0, 0, 40, 30), nullptr);
    frame->setBackgroundColor(CColor(219, 219, 219, 255));
    auto* red = new CViewContainer(CRect(0, 0, 20, 20));
    red->setBackgroundColor(CColor(255, 0, 0, 255));
    auto* blue = new CViewContainer(CRect(10, 10, 30, 30));
    blue->setBackgroundColor(CColor(0, 0, 255, 255));
    auto* clear = new CViewContainer(CRect(0, 0, 40, 30));
    clear->setBackgroundColor(CColor(0, 255, 0, 255));
    clear->setTransparency(true);
    frame->addView(red);
    frame->addView(blue);
    frame->addView(clear);

    cairo_surface_t* image = frame->createOffscreenImage();
    EXPECT_EQ(pixelAt(image, 35, 2), 0xFFDBDBDBu);
    EXPECT_EQ(pixelAt(image, 5, 5), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(image, 15, 15), 0xFF0000FFu) << "the later view covers the earlier";
    EXPECT_EQ(pixelAt(image, 25, 25), 0xFF0000FFu);
    cairo_surface_destroy(image);
    frame->forget();
}

TEST(Bitmap, EmbeddedImagesLoadByNameWithTheirSizesAndUnknownNamesAreEmpty)
{
    struct Case { const char* name; double w, h; };
    const Case cases[] = {
        {"KnobBackground", 134, 134},          {"KnobBackground_middle", 97, 97},
        {"KnobBackground_small", 72, 72},      {"BottonBackround_L", 19, 19},
        {"BottonBackround_H", 19, 19},         {"editKlickBackground", 170, 25},
        {"editKlickHighLightBackground", 170, 25}, {"ButtonInfo", 24, 24},
        {"ButtonInfoHighLight", 24, 24},       {"ButtonM", 25, 50},
        {"logo", 104, 42},                     {"NoSuchImage", 0, 0},
        {"", 0, 0},
    };
    for (const Case& k : cases) {
        CBitmap* b = new CBitmap(CResourceDescription(k.name));
        EXPECT_EQ(b->getWidth(), k.w) << k.name;
        EXPECT_EQ(b->getHeight(), k.h) << k.name;
        EXPECT_EQ(b->isLoaded(), k.w > 0) << k.name;
        b->forget();
    }
}

TEST(TextLabel, TailTruncationKeepsTheStartAndFitsTheWidth)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(s);
    CDrawContext context(cr);
    CTextLabel label(CRect(0, 0, 70, 15), "Cosmic Interference");
    label.setFont(kNormalFont);
    EXPECT_EQ(label.truncatedText(&context, 70), "Cosmic Interference") << "no truncation by default";
    label.setTextTruncateMode(CTextLabel::kTruncateTail);
    const std::string cut = label.truncatedText(&context, 70);
    EXPECT_LT(cut.size(), std::string("Cosmic Interference").size());
    EXPECT_EQ(cut.substr(0, 6), "Cosmic");
    EXPECT_EQ(cut.substr(cut.size() - 2), "..");
    EXPECT_LE(context.getStringWidth(cut, kNormalFont), 70);
    EXPECT_EQ(label.truncatedText(&context, 1000), "Cosmic Interference");
    label.setText("Mix");
    EXPECT_EQ(label.truncatedText(&context, 70), "Mix");
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}
