#include "editor/my_mixer_unit.h"

#include "editor/controls/my_knob_group.h"
#include "editor/my_vst3_editor.h"

using namespace VSTGUI;

MyMixerUnit::MyMixerUnit(const CPoint& anchor, const CParamSpec* const records[3], CMyVST3Editor* editor,
                         CBitmap* bg)
    : CViewContainer(CRect())
{
    const CCoord w = editor->getKnobBitmapSmall() ? editor->getKnobBitmapSmall()->getWidth() : 0;
    CPoint unitSize(3 * w + 2 * 10, 110);
    if (bg) {
        setBackground(bg);
        unitSize = CPoint(bg->getWidth(), bg->getHeight());
    } else {
        setTransparency(true);
    }
    const CRect r(CPoint(anchor.x - unitSize.x / 2, anchor.y), unitSize);
    setViewSize(r);
    setMouseableArea(r);

    const CPoint positions[3] = {CPoint(w / 2, 0), CPoint(w / 2 + w + 10, 0), CPoint(w / 2 + 2 * (w + 10), 0)};
    const CParamSpec* order[3] = {records[1], records[0], records[2]};
    for (int i = 0; i < 3; ++i) {
        CView* group = new MyKnobGroupSmall(positions[i], editor, *order[i], nullptr);
        addView(group);
        group->setDirty(true);
    }
}

MyMixerUnit::~MyMixerUnit() = default;
