#include "toolkit/cdrawcontext.h"

#include <cairo.h>
#include <cmath>

#include "toolkit/cbitmap.h"

namespace VSTGUI {

void CDrawContext::saveState() { cairo_save(cr); }
void CDrawContext::restoreState() { cairo_restore(cr); }
void CDrawContext::translate(CCoord dx, CCoord dy) { cairo_translate(cr, dx, dy); }

void CDrawContext::clip(const CRect& r)
{
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
}

void CDrawContext::setColor(const CColor& c)
{
    cairo_set_source_rgba(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0, c.alpha / 255.0);
}

void CDrawContext::fillRect(const CRect& r, const CColor& c)
{
    if (c.alpha == 0)
        return;
    setColor(c);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_fill(cr);
}

void CDrawContext::frameRect(const CRect& r, const CColor& c, CCoord lineWidth)
{
    if (c.alpha == 0)
        return;
    setColor(c);
    cairo_set_line_width(cr, lineWidth);
    cairo_rectangle(cr, r.left + lineWidth / 2, r.top + lineWidth / 2, r.getWidth() - lineWidth,
                    r.getHeight() - lineWidth);
    cairo_stroke(cr);
}

void CDrawContext::drawLine(const CPoint& a, const CPoint& b, const CColor& c, CCoord lineWidth)
{
    if (c.alpha == 0)
        return;
    setColor(c);
    cairo_set_line_width(cr, lineWidth);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, a.x, a.y);
    cairo_line_to(cr, b.x, b.y);
    cairo_stroke(cr);
}

void CDrawContext::drawBitmap(CBitmap* bitmap, const CRect& dest, const CPoint& offset)
{
    cairo_surface_t* surface = bitmap ? bitmap->getSurfaceForScale(scaleFactor) : nullptr;
    if (!surface || dest.isEmpty())
        return;
    // Bitmaps land on whole device pixels so they stay sharp at fractional positions.
    double x = dest.left;
    double y = dest.top;
    cairo_user_to_device(cr, &x, &y);
    x = std::round(x);
    y = std::round(y);
    cairo_device_to_user(cr, &x, &y);
    cairo_save(cr);
    cairo_rectangle(cr, x, y, dest.getWidth(), dest.getHeight());
    cairo_clip(cr);
    cairo_set_source_surface(cr, surface, x - offset.x, y - offset.y);
    cairo_paint(cr);
    cairo_restore(cr);
}

void CDrawContext::selectFont(CFontRef font)
{
    CFontRef f = font ? font : kNormalFont;
    cairo_select_font_face(cr, f->getSystemFamily().c_str(),
                           (f->getStyle() & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (f->getStyle() & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, f->getSize());
}

CCoord CDrawContext::getStringWidth(const std::string& text, CFontRef font)
{
    selectFont(font);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    return ext.x_advance;
}

void CDrawContext::drawString(const std::string& text, const CRect& r, CHoriTxtAlign align, CFontRef font,
                              const CColor& c)
{
    if (text.empty() || c.alpha == 0)
        return;
    selectFont(font);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text.c_str(), &ext);
    cairo_font_extents_t fext;
    cairo_font_extents(cr, &fext);
    CCoord x = r.left;
    if (align == kCenterText)
        x = r.left + (r.getWidth() - ext.x_advance) / 2;
    else if (align == kRightText)
        x = r.right - ext.x_advance;
    // Baseline so that ascent and descent sit centred in the rectangle.
    CCoord y = r.top + (r.getHeight() + fext.ascent - fext.descent) / 2;
    cairo_save(cr);
    cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_clip(cr);
    setColor(c);
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

} // namespace VSTGUI
