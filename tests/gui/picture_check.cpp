#include "picture_check.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace gui_test {

namespace {

// Any antialiased edge of text may move between font renderers; the knob
// discs (200 grey) differ from the panel (219 grey) by only 19, so the
// tolerance stays below that.
constexpr int kChannelTolerance = 12;
constexpr int kTile = 16;
// At most 0.5 % of the pixels (of 710 x 256 at scale 1), and 48 of one tile: a whole
// label of 12-point text gone changes fewer than 40 pixels of a tile, a
// control moved by one pixel or the info button gone more than 60.
constexpr double kMaxPixelShare = 0.005;
constexpr int kMaxTilePixels = 48;

uint32_t* row(cairo_surface_t* s, int y)
{
    return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
}

} // namespace

uint32_t pixelAt(cairo_surface_t* s, int x, int y)
{
    cairo_surface_flush(s);
    return row(s, y)[x] & 0xFFFFFFu;
}

bool isRedDot(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) > 150 && ((rgb >> 8) & 0xFF) < 80 && (rgb & 0xFF) < 80;
}

bool isBlackDot(uint32_t rgb)
{
    return ((rgb >> 16) & 0xFF) < 80 && ((rgb >> 8) & 0xFF) < 80 && (rgb & 0xFF) < 80;
}

PictureDifference comparePictures(cairo_surface_t* a, cairo_surface_t* b)
{
    PictureDifference d;
    const int w = cairo_image_surface_get_width(a);
    const int h = cairo_image_surface_get_height(a);
    if (w != cairo_image_surface_get_width(b) || h != cairo_image_surface_get_height(b) || w <= 0 || h <= 0)
        return d;
    d.sameSize = true;
    d.area = w * h;
    cairo_surface_flush(a);
    cairo_surface_flush(b);
    const int tilesX = (w + kTile - 1) / kTile;
    std::vector<int> tiles(static_cast<size_t>(tilesX * ((h + kTile - 1) / kTile)), 0);
    for (int y = 0; y < h; ++y) {
        const uint32_t* ra = row(a, y);
        const uint32_t* rb = row(b, y);
        for (int x = 0; x < w; ++x) {
            bool differs = false;
            for (int shift = 0; shift <= 16; shift += 8) {
                const int ca = static_cast<int>((ra[x] >> shift) & 0xFF);
                const int cb = static_cast<int>((rb[x] >> shift) & 0xFF);
                differs |= std::abs(ca - cb) > kChannelTolerance;
            }
            if (differs) {
                ++d.pixels;
                ++tiles[static_cast<size_t>((y / kTile) * tilesX + x / kTile)];
            }
        }
    }
    d.worstTile = *std::max_element(tiles.begin(), tiles.end());
    return d;
}

bool looksTheSame(const PictureDifference& d)
{
    return d.sameSize && d.pixels <= static_cast<int>(kMaxPixelShare * d.area) && d.worstTile <= kMaxTilePixels;
}

std::string describe(const PictureDifference& d)
{
    if (!d.sameSize)
        return "pictures of different sizes";
    return std::to_string(d.pixels) + " pixels differ, at most " + std::to_string(d.worstTile) + " in one tile";
}

cairo_surface_t* copyPicture(cairo_surface_t* s)
{
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    cairo_surface_t* c = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    cairo_surface_flush(s);
    for (int y = 0; y < h; ++y)
        std::copy(row(s, y), row(s, y) + w, row(c, y));
    cairo_surface_mark_dirty(c);
    return c;
}

void shiftRegion(cairo_surface_t* s, int left, int top, int right, int bottom, int dx, uint32_t fill)
{
    cairo_surface_flush(s);
    for (int y = top; y < bottom; ++y) {
        uint32_t* r = row(s, y);
        std::vector<uint32_t> line(r + left, r + right);
        for (int x = left; x < right; ++x) {
            const int from = x - dx;
            r[x] = from >= left && from < right ? line[static_cast<size_t>(from - left)] : fill;
        }
    }
    cairo_surface_mark_dirty(s);
}

void fillRegion(cairo_surface_t* s, int left, int top, int right, int bottom, uint32_t rgb)
{
    cairo_surface_flush(s);
    for (int y = top; y < bottom; ++y)
        std::fill(row(s, y) + left, row(s, y) + right, rgb);
    cairo_surface_mark_dirty(s);
}

} // namespace gui_test
