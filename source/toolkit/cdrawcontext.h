// The drawing surface handed to views: a cairo context whose origin is the
// drawing view's parent origin (the coordinate system of its view size).
#pragma once

#include <string>

#include "toolkit/cfont.h"
#include "toolkit/cgeometry.h"

typedef struct _cairo cairo_t;

namespace VSTGUI {

class CBitmap;

class CDrawContext {
public:
    // scale: device pixels per unit, which picks the sharper bitmaps above 1.
    explicit CDrawContext(cairo_t* context, double scale = 1.0) : cr(context), scaleFactor(scale) {}

    cairo_t* getCairo() const { return cr; }
    double getScaleFactor() const { return scaleFactor; }

    void saveState();
    void restoreState();
    void translate(CCoord dx, CCoord dy);
    void clip(const CRect& r);

    void fillRect(const CRect& r, const CColor& c);
    void frameRect(const CRect& r, const CColor& c, CCoord lineWidth = 1.0);
    void drawLine(const CPoint& a, const CPoint& b, const CColor& c, CCoord lineWidth = 1.0);
    // Draws the part of the bitmap starting at offset into dest, unscaled.
    void drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset = CPoint());
    void drawString(const std::string& text, const CRect& r, CHoriTxtAlign align, CFontRef font,
                    const CColor& c);
    CCoord getStringWidth(const std::string& text, CFontRef font);

private:
    void selectFont(CFontRef font);
    void setColor(const CColor& c);

    cairo_t* cr;
    double scaleFactor;
};

} // namespace VSTGUI
