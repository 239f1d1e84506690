#include "toolkit/cparamdisplay.h"

#include <cstdio>

namespace VSTGUI {

CParamDisplay::CParamDisplay(const CRect& r, CBitmap* bg, int32_t s)
    : CControl(r, nullptr, -1, bg), font(kNormalFont), style(s)
{
    defaultValue = 0.5f;
}

void CParamDisplay::setFont(CFontRef f)
{
    font = f;
    invalid();
}

void CParamDisplay::setFontColor(const CColor& c)
{
    fontColor = c;
    invalid();
}

void CParamDisplay::setBackColor(const CColor& c)
{
    backColor = c;
    invalid();
}

void CParamDisplay::setFrameColor(const CColor& c)
{
    frameColor = c;
    invalid();
}

std::string CParamDisplay::getDisplayText() const
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.*f", precision, static_cast<double>(value));
    return text;
}

void CParamDisplay::drawBack(CDrawContext* context)
{
    if (background) {
        context->drawBitmap(background, size);
    } else if (!transparent) {
        context->fillRect(size, backColor);
        if (!(style & kNoFrame))
            context->frameRect(size, frameColor);
    }
}

void CParamDisplay::drawPlatformText(CDrawContext* context, const std::string& text)
{
    if (style & kNoTextStyle)
        return;
    context->drawString(text, size, horiTxtAlign, font, fontColor);
}

void CParamDisplay::draw(CDrawContext* context)
{
    if (!(style & kNoDrawStyle)) {
        drawBack(context);
        drawPlatformText(context, getDisplayText());
    }
    dirty = false;
}

} // namespace VSTGUI
