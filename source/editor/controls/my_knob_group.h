// A value display, a knob and the parameter's title, stacked and centred.
#pragma once

#include "editor/controls/knob_styles.h"
#include "editor/controls/my_knob.h"
#include "toolkit/ctextlabel.h"
#include "toolkit/cviewcontainer.h"

namespace VSTGUI {

class CMyVST3Editor;

class MyKnobGroup : public CViewContainer {
public:
    MyKnobGroup();
    ~MyKnobGroup() override;

    MyKnob* getKnob() const { return knob; }
    CParamDisplay* getDisplay() const { return display; }
    CTextLabel* getLabel() const { return label; }

protected:
    void build(const CPoint& position, const CPoint& displaySize, const CPoint& labelSize,
               const KnobDisplayStyle* displayStyle, const KnobLabelStyle* labelStyle,
               const KnobHandleStyle* handleStyle, const CParamSpec& record, IControlListener* listener,
               CBitmap* knobBitmap, CBitmap* handleNormal, CBitmap* handleHighlight);
    void makeDisplay(const CRect& rect, float plainValue, const KnobDisplayStyle* style);
    void makeLabel(const CRect& rect, const char* text, const char* fallback, const KnobLabelStyle* style);

    MyKnob* knob = nullptr;
    CParamDisplay* display = nullptr;
    CTextLabel* label = nullptr;
    CFontRef labelFont = nullptr;
    CFontRef displayFont = nullptr;
    IControlListener* listener = nullptr;
};

} // namespace VSTGUI

// The knob groups of this plug-in: black text, a red pointer line.
class MyKnobGroupIntegrator : public VSTGUI::MyKnobGroup {
public:
    MyKnobGroupIntegrator(const VSTGUI::CPoint& position, VSTGUI::CMyVST3Editor* editor, VSTGUI::CBitmap* knobBitmap,
                          const CParamSpec& record, const char* labelText);
};

class MyKnobGroupBig : public MyKnobGroupIntegrator {
public:
    MyKnobGroupBig(const VSTGUI::CPoint& position, VSTGUI::CMyVST3Editor* editor, const CParamSpec& record,
                   const char* labelText);
};

class MyKnobGroupMiddle : public MyKnobGroupIntegrator {
public:
    MyKnobGroupMiddle(const VSTGUI::CPoint& position, VSTGUI::CMyVST3Editor* editor, const CParamSpec& record,
                      const char* labelText);
};

class MyKnobGroupSmall : public MyKnobGroupIntegrator {
public:
    MyKnobGroupSmall(const VSTGUI::CPoint& position, VSTGUI::CMyVST3Editor* editor, const CParamSpec& record,
                     const char* labelText);
};
