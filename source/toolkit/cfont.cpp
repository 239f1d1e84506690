#include "toolkit/cfont.h"

namespace VSTGUI {

std::string CFontDesc::getSystemFamily() const
{
    if (fontName == "Arial" || fontName.empty())
        return "Liberation Sans";
    return fontName;
}

namespace {
// Never released: views keep plain pointers to the two standard fonts.
CFontDesc normalFont("Arial", 12);
CFontDesc normalFontSmall("Arial", 11);
} // namespace

const CFontRef kNormalFont = &normalFont;
const CFontRef kNormalFontSmall = &normalFontSmall;

} // namespace VSTGUI
