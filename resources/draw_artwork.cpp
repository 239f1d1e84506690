// Draws the editor's eleven PNG images into the directory given as the only
// argument, each also at twice the size ("<name>@2x") for content scales
// above 1. Run it after changing a picture and commit the images.
#include <cairo.h>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979;

struct Rgb {
    double r, g, b;
};

constexpr Rgb kGrey{0xC8 / 255.0, 0xC8 / 255.0, 0xC8 / 255.0};
constexpr Rgb kLightRed{1.0, 0xB4 / 255.0, 0xB4 / 255.0};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kRed{220 / 255.0, 0, 0};

void setRgb(cairo_t* cr, Rgb c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

bool saveAt(const std::string& path, int scale, int w, int h, void (*paint)(cairo_t*, int, int))
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    paint(cr, w, h);
    cairo_destroy(cr);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    if (!ok)
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return ok;
}

bool save(const std::string& dir, const char* name, int w, int h, void (*paint)(cairo_t*, int, int))
{
    const std::string base = dir + "/" + name;
    const bool plain = saveAt(base + ".png", 1, w, h, paint);
    const bool sharp = saveAt(base + "@2x.png", 2, w, h, paint);
    return plain && sharp;
}

void knob(cairo_t* cr, int w, int)
{
    const double c = w / 2.0;
    cairo_arc(cr, c, c, c - 1.0, 0, 2 * kPi);
    setRgb(cr, kGrey);
    cairo_fill_preserve(cr);
    setRgb(cr, kBlack);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

void presetButton(cairo_t* cr, int w, int h, Rgb dot)
{
    cairo_rectangle(cr, 0.5, 0.5, w - 1.0, h - 1.0);
    setRgb(cr, kGrey);
    cairo_fill_preserve(cr);
    setRgb(cr, kBlack);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    cairo_arc(cr, w / 2.0, h / 2.0, 3.5, 0, 2 * kPi);
    setRgb(cr, dot);
    cairo_fill(cr);
}

void roundedBar(cairo_t* cr, int w, int h, Rgb fill)
{
    const double r = 6.0;
    const double x0 = 0.5, y0 = 0.5, x1 = w - 0.5, y1 = h - 0.5;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x1 - r, y0 + r, r, -kPi / 2, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, kPi / 2);
    cairo_arc(cr, x0 + r, y1 - r, r, kPi / 2, kPi);
    cairo_arc(cr, x0 + r, y0 + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
    setRgb(cr, fill);
    cairo_fill_preserve(cr);
    setRgb(cr, kBlack);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

void circledLetter(cairo_t* cr, double cx, double cy, double radius, const char* letter, const Rgb* disc)
{
    // Text leaves a current point behind; the circle must not join it.
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, radius, 0, 2 * kPi);
    if (disc) {
        setRgb(cr, *disc);
        cairo_fill_preserve(cr);
    }
    setRgb(cr, kBlack);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, radius * 1.3);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, letter, &ext);
    cairo_move_to(cr, cx - ext.width / 2 - ext.x_bearing, cy - ext.height / 2 - ext.y_bearing);
    cairo_show_text(cr, letter);
}

void logo(cairo_t* cr, int w, int h)
{
    cairo_rectangle(cr, 0, 0, w, h);
    setRgb(cr, kGrey);
    cairo_fill(cr);
    // A tin can speaking: a ringed waveform beside the name.
    cairo_set_line_width(cr, 1.5);
    setRgb(cr, kRed);
    for (int i = 0; i < 3; ++i) {
        cairo_arc(cr, 14, h / 2.0, 4.0 + 4.0 * i, -kPi / 3, kPi / 3);
        cairo_stroke(cr);
    }
    setRgb(cr, kBlack);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 15);
    cairo_move_to(cr, 30, 20);
    cairo_show_text(cr, "Trumblex");
    cairo_set_font_size(cr, 13);
    setRgb(cr, kRed);
    cairo_move_to(cr, 62, 35);
    cairo_show_text(cr, "44");
    setRgb(cr, kBlack);
    cairo_rectangle(cr, 0.5, 0.5, w - 1.0, h - 1.0);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string dir = argc > 1 ? argv[1] : ".";
    bool ok = true;
    ok &= save(dir, "KnobBackground", 134, 134, knob);
    ok &= save(dir, "KnobBackground_middle", 97, 97, knob);
    ok &= save(dir, "KnobBackground_small", 72, 72, knob);
    ok &= save(dir, "BottonBackround_L", 19, 19, [](cairo_t* cr, int w, int h) { presetButton(cr, w, h, kBlack); });
    ok &= save(dir, "BottonBackround_H", 19, 19, [](cairo_t* cr, int w, int h) { presetButton(cr, w, h, kRed); });
    ok &= save(dir, "editKlickBackground", 170, 25, [](cairo_t* cr, int w, int h) { roundedBar(cr, w, h, kGrey); });
    ok &= save(dir, "editKlickHighLightBackground", 170, 25,
               [](cairo_t* cr, int w, int h) { roundedBar(cr, w, h, kLightRed); });
    ok &= save(dir, "ButtonInfo", 24, 24,
               [](cairo_t* cr, int w, int h) { circledLetter(cr, w / 2.0, h / 2.0, 10.5, "i", nullptr); });
    ok &= save(dir, "ButtonInfoHighLight", 24, 24,
               [](cairo_t* cr, int w, int h) { circledLetter(cr, w / 2.0, h / 2.0, 10.5, "i", &kLightRed); });
    ok &= save(dir, "ButtonM", 25, 50, [](cairo_t* cr, int w, int) {
        circledLetter(cr, w / 2.0, 12.5, 10.5, "M", &kGrey);
        circledLetter(cr, w / 2.0, 37.5, 10.5, "M", &kLightRed);
    });
    ok &= save(dir, "logo", 104, 42, logo);
    return ok ? 0 : 1;
}
