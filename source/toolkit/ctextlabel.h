// A display that shows fixed text instead of its value.
#pragma once

#include "toolkit/cparamdisplay.h"

namespace VSTGUI {

class CTextLabel : public CParamDisplay {
public:
    enum TextTruncateMode { kTruncateNone = 0, kTruncateHead, kTruncateTail };

    CTextLabel(const CRect& size, UTF8StringPtr text = nullptr, CBitmap* background = nullptr, int32_t style = 0);

    void setText(UTF8StringPtr text);
    const std::string& getText() const { return text; }
    void setTextTruncateMode(TextTruncateMode mode) { truncateMode = mode; invalid(); }
    TextTruncateMode getTextTruncateMode() const { return truncateMode; }

    std::string getDisplayText() const override { return text; }
    // The text as drawn into the given width, shortened with ".." at the
    // chosen end when it does not fit.
    std::string truncatedText(CDrawContext* context, CCoord width) const;

protected:
    void drawPlatformText(CDrawContext* context, const std::string& text) override;

private:
    std::string text;
    TextTruncateMode truncateMode = kTruncateNone;
};

} // namespace VSTGUI
