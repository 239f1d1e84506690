#include "editor/controls/preset_panel.h"

namespace VSTGUI {
namespace PRESET {

namespace {
CCoord widthOf(CBitmap* b) { return b ? b->getWidth() : 0; }
CCoord heightOf(CBitmap* b) { return b ? b->getHeight() : 0; }
} // namespace

CPresetPanel::CPresetPanel(const CPoint& anchor, const PresetPanelMetrics* metrics, int32_t count,
                           const PresetTitleStyle* title, const CParamSpec* const records[2],
                           IControlListener* listener, const PresetPanelBitmaps* bitmaps)
    : CViewContainer(CRect())
{
    const CCoord lh = heightOf(bitmaps->buttonOff);
    const CCoord sh = heightOf(bitmaps->saveBitmap) / 2;
    CCoord saveTop = 0;
    CCoord presetTop = 0;
    if (lh > sh)
        saveTop = (lh - sh) / 2;
    else
        presetTop = (sh - lh) / 2;
    const CCoord presetBottom = presetTop + lh;
    const CCoord saveBottom = saveTop + sh;

    const CCoord labelTop = presetBottom + metrics->labelGap;
    const CCoord labelBottom = labelTop + 15;
    const CCoord height = labelBottom > saveBottom ? labelBottom : saveBottom;

    const CCoord rowWidth = (count - 1) * metrics->buttonGap + count * widthOf(bitmaps->buttonOff);
    const CCoord width = widthOf(bitmaps->saveBitmap) + rowWidth + metrics->saveGap;

    const CRect r(CPoint(anchor.x - rowWidth / 2, anchor.y), CPoint(width, height));
    setViewSize(r);
    setMouseableArea(r);

    auto* label = new CTextLabel(CRect(rowWidth / 2 - 35, labelTop, rowWidth / 2 + 35, labelBottom), nullptr,
                                 nullptr, 0);
    label->setTextTruncateMode(CTextLabel::kTruncateTail);
    label->setText(title->text);
    label->setFontColor(title->fontColor);
    label->setFont(title->font);
    label->setFrameColor(title->frameColor);
    label->setBackColor(title->backColor);
    addView(label);
    label->setDirty(true);

    CSegmentButton::Segment segment;
    segment.background = bitmaps->buttonOff;
    segment.backgroundHighlighted = bitmaps->buttonOn;

    presetButton = new CPresetButton(CRect(0, presetTop, rowWidth, presetBottom), records[0]->paramId, count,
                                     segment, listener);
    presetButton->setStyle(CSegmentButton::Style::kHorizontal);
    presetButton->setFrameColor(kTransparentCColor);
    presetButton->setValue(records[0]->currentValue);
    addView(presetButton);
    presetButton->setDirty(true);

    const CCoord saveLeft = rowWidth + metrics->saveGap;
    saveButton = new CSaveButton(CRect(saveLeft, saveTop, saveLeft + widthOf(bitmaps->saveBitmap), saveBottom),
                                 records[1]->paramId, bitmaps->saveBitmap, presetButton, listener);
    saveButton->setValue(records[1]->currentValue);
    addView(saveButton);
    saveButton->setDirty(true);

    setDirty(true);
    setTransparency(true);
}

CPresetPanel::~CPresetPanel()
{
    removeView(saveButton);
    removeView(presetButton);
}

} // namespace PRESET
} // namespace VSTGUI
