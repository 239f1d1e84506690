/*
 * Lays out three knob groups in a container centred horizontally on the anchor. A big group for
 * the third record sits at the left, and two middle groups for the first and second records sit
 * side by side to its right. The container takes its size from the background bitmap when there is
 * one, else from a fixed 382×180. The knob widths are read from the editor, so they must be
 * available while this constructor runs.
 */
#include "editor/my_spectral_unit.h"

#include "editor/controls/my_knob_group.h"
#include "editor/my_vst3_editor.h"

using namespace VSTGUI;

MySpectralUnit::MySpectralUnit(const CPoint& anchor, const CParamSpec* const records[3], CMyVST3Editor* editor,
                               CBitmap* bg)
    : CViewContainer(CRect())
{
    const CCoord wB = editor->getKnobBitmapBig() ? editor->getKnobBitmapBig()->getWidth() : 0;
    const CCoord wM = editor->getKnobBitmapMiddle() ? editor->getKnobBitmapMiddle()->getWidth() : 0;
    CPoint unitSize(382, 180);
    if (bg) {
        setBackground(bg);
        unitSize = CPoint(bg->getWidth(), bg->getHeight());
    } else {
        setTransparency(true);
    }
    const CRect r(CPoint(anchor.x - unitSize.x / 2, anchor.y), unitSize);
    setViewSize(r);
    setMouseableArea(r);

    // With a big knob 100 wide and a middle knob 60 wide: x1 = 50+50+30+28 = 158. The second
    // middle group is then at 158+60+22 = 240, and both are lowered by 100−60 = 40.
    const CCoord x1 = wB / 2 + wB / 2 + wM / 2 + 28;
    const CCoord y1 = wB - wM;
    CView* groups[3] = {
        new MyKnobGroupBig(CPoint(wB / 2, 0), editor, *records[2], nullptr),
        nullptr,
        nullptr,
    };
    addView(groups[0]);
    groups[0]->setDirty(true);
    groups[1] = new MyKnobGroupMiddle(CPoint(x1, y1), editor, *records[0], nullptr);
    addView(groups[1]);
    groups[1]->setDirty(true);
    groups[2] = new MyKnobGroupMiddle(CPoint(x1 + wM + 22, y1), editor, *records[1], nullptr);
    addView(groups[2]);
    groups[2]->setDirty(true);
}

MySpectralUnit::~MySpectralUnit() = default;
