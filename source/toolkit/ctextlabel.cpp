#include "toolkit/ctextlabel.h"

namespace VSTGUI {

CTextLabel::CTextLabel(const CRect& r, UTF8StringPtr t, CBitmap* bg, int32_t s) : CParamDisplay(r, bg, s)
{
    setText(t);
}

void CTextLabel::setText(UTF8StringPtr t)
{
    text = t ? t : "";
    invalid();
}

std::string CTextLabel::truncatedText(CDrawContext* context, CCoord width) const
{
    if (truncateMode == kTruncateNone || context->getStringWidth(text, font) <= width)
        return text;
    std::string body = text;
    while (!body.empty()) {
        // Drop a whole UTF-8 sequence at a time.
        if (truncateMode == kTruncateTail) {
            do
                body.pop_back();
            while (!body.empty() && (static_cast<unsigned char>(body.back()) & 0xC0) == 0x80);
        } else {
            do
                body.erase(body.begin());
            while (!body.empty() && (static_cast<unsigned char>(body.front()) & 0xC0) == 0x80);
        }
        std::string candidate = truncateMode == kTruncateTail ? body + ".." : ".." + body;
        if (context->getStringWidth(candidate, font) <= width)
            return candidate;
    }
    return std::string();
}

void CTextLabel::drawPlatformText(CDrawContext* context, const std::string& t)
{
    CParamDisplay::drawPlatformText(context, truncatedText(context, size.getWidth()));
    (void)t;
}

} // namespace VSTGUI
