// Pixel checks on editor pictures (cairo RGB24 / ARGB32 image surfaces).
#pragma once

#include <cstdint>
#include <string>

#include <cairo.h>

namespace gui_test {

// 0xRRGGBB of the pixel.
uint32_t pixelAt(cairo_surface_t* s, int x, int y);
bool isRedDot(uint32_t rgb);
bool isBlackDot(uint32_t rgb);

// Where two pictures of the same size differ by more than a channel
// tolerance: how many pixels in all, and the most in one 16 x 16 tile.
struct PictureDifference {
    bool sameSize = false;
    int area = 0;
    int pixels = 0;
    int worstTile = 0;
};
PictureDifference comparePictures(cairo_surface_t* a, cairo_surface_t* b);
// Small enough to be font rendering, too large for a moved or missing control.
bool looksTheSame(const PictureDifference& d);
std::string describe(const PictureDifference& d);

// A copy of the picture as an RGB24 image surface (caller destroys).
cairo_surface_t* copyPicture(cairo_surface_t* s);
// Moves the pixels of the rectangle dx to the right, filling the gap with colour.
void shiftRegion(cairo_surface_t* s, int left, int top, int right, int bottom, int dx, uint32_t fill);
void fillRegion(cairo_surface_t* s, int left, int top, int right, int bottom, uint32_t rgb);

} // namespace gui_test
