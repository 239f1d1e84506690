// A control that shows its value as text: background colour or bitmap,
// frame, and the value printed with a fixed precision.
#pragma once

#include <string>

#include "toolkit/ccontrol.h"
#include "toolkit/cfont.h"

namespace VSTGUI {

// Style bits of displays, labels and menus.
enum CViewStyle : int32_t {
    kShadowText = 1 << 2,
    kNoFrame = 1 << 3,
    kNoTextStyle = 1 << 4,
    kNoDrawStyle = 1 << 5,
    kBottom = 1 << 6,
    kCheckStyle = 1 << 7,
};

class CParamDisplay : public CControl {
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0);

    void draw(CDrawContext* context) override;

    void setFont(CFontRef font);
    CFontRef getFont() const { return font; }
    void setFontColor(const CColor& c);
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(const CColor& c);
    const CColor& getBackColor() const { return backColor; }
    void setFrameColor(const CColor& c);
    const CColor& getFrameColor() const { return frameColor; }
    void setHoriAlign(CHoriTxtAlign a) { horiTxtAlign = a; invalid(); }
    CHoriTxtAlign getHoriAlign() const { return horiTxtAlign; }
    void setPrecision(int32_t p) { precision = p; invalid(); }
    int32_t getPrecision() const { return precision; }
    void setStyle(int32_t s) { style = s; invalid(); }
    int32_t getStyle() const { return style; }

    // The text drawn for the current value.
    virtual std::string getDisplayText() const;

protected:
    void drawBack(CDrawContext* context);
    virtual void drawPlatformText(CDrawContext* context, const std::string& text);

    SharedPointer<CFontDesc> font;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CHoriTxtAlign horiTxtAlign = kCenterText;
    int32_t precision = 2;
    int32_t style;
};

} // namespace VSTGUI
