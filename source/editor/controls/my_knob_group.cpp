#include "editor/controls/my_knob_group.h"

#include <algorithm>

#include "editor/my_vst3_editor.h"

namespace VSTGUI {

MyKnobGroup::MyKnobGroup() : CViewContainer(CRect()) {}

MyKnobGroup::~MyKnobGroup()
{
    if (listener && knob)
        listener->controlTagWillChange(knob);
}

void MyKnobGroup::build(const CPoint& position, const CPoint& displaySize, const CPoint& labelSize,
                        const KnobDisplayStyle* displayStyle, const KnobLabelStyle* labelStyle,
                        const KnobHandleStyle* handleStyle, const CParamSpec& record, IControlListener* l,
                        CBitmap* knobBitmap, CBitmap* handleNormal, CBitmap* handleHighlight)
{
    listener = l;
    labelFont = labelStyle->font;
    displayFont = displayStyle->font;

    const CCoord bw = knobBitmap ? knobBitmap->getWidth() : 0;
    const CCoord bh = knobBitmap ? knobBitmap->getHeight() : 0;
    CCoord w = std::max(bw, displaySize.x);
    if (labelSize.x > w)
        w = labelSize.x;

    CRect r(position.x - w / 2, position.y, 0, 0);
    r.setWidth(w).setHeight(displaySize.y + bh + labelSize.y);
    setViewSize(r, true);
    setMouseableArea(r);

    const CRect displayRect(CPoint(w / 2 - displaySize.x / 2, 0), displaySize);
    const CRect knobRect(CPoint(w / 2 - bw / 2, displaySize.y), CPoint(bw, bh));
    const CRect labelRect(CPoint(w / 2 - labelSize.x / 2, displaySize.y + bh), labelSize);

    knob = new MyKnob(knobRect, listener, record, knobBitmap, handleStyle, handleNormal, handleHighlight);
    addView(knob);
    knob->setDirty(true);

    makeDisplay(displayRect, record.toPlain(record.currentValue), displayStyle);
    addView(display);
    display->setDirty(true);

    makeLabel(labelRect, labelStyle->text, record.title, labelStyle);
    addView(label);
    label->setDirty(true);

    setTransparency(true);
    listener->controlTagDidChange(knob);
}

void MyKnobGroup::makeDisplay(const CRect& rect, float plainValue, const KnobDisplayStyle* style)
{
    display = new CParamDisplay(rect, nullptr, 0);
    display->setMin(style->minValue);
    display->setMax(style->maxValue);
    display->setBackColor(style->backColor);
    display->setFrameColor(style->frameColor);
    display->setFontColor(style->fontColor);
    display->setFont(displayFont);
    if (knob)
        knob->setDisplay(display);
    display->setValue(plainValue);
}

void MyKnobGroup::makeLabel(const CRect& rect, const char* text, const char* fallback, const KnobLabelStyle* style)
{
    label = new CTextLabel(rect, nullptr, nullptr, 0);
    label->setFrameColor(style->frameColor);
    label->setBackColor(style->backColor);
    label->setFontColor(style->fontColor);
    label->setFont(labelFont);
    label->setTextTruncateMode(CTextLabel::kTruncateTail);
    label->setText(text ? text : fallback);
}

} // namespace VSTGUI

using namespace VSTGUI;

MyKnobGroupIntegrator::MyKnobGroupIntegrator(const CPoint& position, CMyVST3Editor* editor, CBitmap* knobBitmap,
                                             const CParamSpec& record, const char* labelText)
{
    const KnobDisplayStyle displayStyle{record.minValue, record.maxValue, kNormalFont,
                                        CColor(0, 0, 0, 255), kTransparentCColor, kTransparentCColor};
    const KnobLabelStyle labelStyle{labelText, kNormalFont, CColor(0, 0, 0, 255), kTransparentCColor,
                                    kTransparentCColor};
    const KnobHandleStyle handleStyle{CColor(220, 0, 0, 255), kTransparentCColor, 1.0};
    build(position, editor->getDisplaySize(), editor->getLabelSize(), &displayStyle, &labelStyle, &handleStyle,
          record, editor, knobBitmap, nullptr, nullptr);
}

MyKnobGroupBig::MyKnobGroupBig(const CPoint& position, CMyVST3Editor* editor, const CParamSpec& record,
                               const char* labelText)
    : MyKnobGroupIntegrator(position, editor, editor->getKnobBitmapBig(), record, labelText)
{
}

MyKnobGroupMiddle::MyKnobGroupMiddle(const CPoint& position, CMyVST3Editor* editor, const CParamSpec& record,
                                     const char* labelText)
    : MyKnobGroupIntegrator(position, editor, editor->getKnobBitmapMiddle(), record, labelText)
{
}

MyKnobGroupSmall::MyKnobGroupSmall(const CPoint& position, CMyVST3Editor* editor, const CParamSpec& record,
                                   const char* labelText)
    : MyKnobGroupIntegrator(position, editor, editor->getKnobBitmapSmall(), record, labelText)
{
}
