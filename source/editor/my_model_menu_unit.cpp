/*
 * Builds a container that holds an option menu for the model parameter, with a small "Mode" label
 * under it. The container is sized from the menu bitmap and centred horizontally on the anchor.
 * Each menu entry is one integer model value, labelled with the text the controller's parameter
 * gives for it. The container keeps the menu pointer so callers can reach the menu, and it
 * detaches the menu when destroyed.
 */
#include "editor/my_model_menu_unit.h"

#include <pluginterfaces/base/ustring.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

#include "editor/my_vst3_editor.h"
#include "params/param_spec.h"
#include "toolkit/ctextlabel.h"

using namespace VSTGUI;

CMyModelMenuUnit::CMyModelMenuUnit(const CPoint& anchor, const CParamSpec& record, CMyVST3Editor* editor,
                                   CBitmap* menuBackground, CBitmap* menuBackgroundOpen)
    : CViewContainer(CRect())
{
    const CCoord bw = menuBackground ? menuBackground->getWidth() : 0;
    const CCoord bh = menuBackground ? menuBackground->getHeight() : 0;
    // The second point is the size: the bitmap width, and the bitmap height plus 15 for the label
    // plus a 1 px gap. With a 100 px bitmap and anchor x 124, the left edge is at 74.
    const CRect r(CPoint(anchor.x - bw / 2, anchor.y), CPoint(bw, bh + 15 + 1));
    setTransparency(true);
    setViewSize(r);
    setMouseableArea(r);

    const MYMENU::MenuStyle style{kBottom, kNormalFont, CColor(0, 0, 0, 255)};
    menu = new MYMENU::CMyOptionMenu(CRect(0, 0, bw, bh), editor, record, &style, menuBackground,
                                     menuBackgroundOpen);
    // The names hosts show for Model: the controller's text for each value.
    Steinberg::Vst::Parameter* parameter =
        editor->getController() ? editor->getController()->getParameterObject(static_cast<Steinberg::Vst::ParamID>(record.paramId)) : nullptr;
    // Both bounds are inclusive integer values. If min exceeds max, no entry is added.
    for (int32_t model = static_cast<int32_t>(record.minValue); model <= static_cast<int32_t>(record.maxValue); ++model) {
        Steinberg::Vst::String128 text = {};
        char name[128] = "";
        // Without a parameter object the name stays empty, but the entry is still added, so each
        // model value keeps its tag.
        if (parameter) {
            // The plain model value is turned into a normalized one first, because the parameter
            // formats normalized values.
            parameter->toString(record.toNormalized(static_cast<float>(model)), text);
            Steinberg::UString(text, 128).toAscii(name, sizeof name);
        }
        menu->addEntry(name, model);
    }
    menu->syncCurrentEntry();
    addView(menu);
    menu->setDirty(true);

    const CCoord c = bw / 2;
    // The label is 70 px wide, centred on the menu, and sits in the 15 px row below the bitmap.
    auto* label = new CTextLabel(CRect(c - 35, bh + 1, c + 35, bh + 16), nullptr, nullptr, 0);
    label->setTextTruncateMode(CTextLabel::kTruncateTail);
    label->setText("Mode");
    label->setFontColor(CColor(0, 0, 0, 255));
    label->setFont(kNormalFontSmall);
    label->setFrameColor(kTransparentCColor);
    label->setBackColor(kTransparentCColor);
    addView(label);
    label->setDirty(true);
}

CMyModelMenuUnit::~CMyModelMenuUnit()
{
    // Takes the menu out of the container before the base destructor runs.
    removeView(menu);
}
