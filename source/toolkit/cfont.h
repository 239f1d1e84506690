// Font descriptions. The toolkit draws with cairo's toy font API, so a font
// is a family name, a size and a style.
#pragma once

#include <string>

#include "toolkit/cbaseobject.h"

namespace VSTGUI {

enum CTxtFace { kNormalFace = 0, kBoldFace = 1 << 1, kItalicFace = 1 << 2 };

class CFontDesc : public CBaseObject {
public:
    CFontDesc(const char* name = "Arial", double size = 12.0, int32_t style = kNormalFace)
        : fontName(name ? name : ""), fontSize(size), fontStyle(style) {}

    const std::string& getName() const { return fontName; }
    double getSize() const { return fontSize; }
    int32_t getStyle() const { return fontStyle; }
    // Arial is not on a free system; its metric twin stands in.
    std::string getSystemFamily() const;

private:
    std::string fontName;
    double fontSize;
    int32_t fontStyle;
};

using CFontRef = CFontDesc*;

extern const CFontRef kNormalFont;
extern const CFontRef kNormalFontSmall;

} // namespace VSTGUI
