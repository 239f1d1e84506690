// A view with a value in [min, max], a tag and a listener.
#pragma once

#include "toolkit/cview.h"
#include "toolkit/icontrollistener.h"

namespace VSTGUI {

class CControl : public CView {
public:
    CControl(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
             CBitmap* background = nullptr);

    // Clamps to the control's range.
    virtual void setValue(float val);
    virtual float getValue() const { return value; }
    virtual void setValueNormalized(float val);
    virtual float getValueNormalized() const;
    virtual void setMin(float val) { vmin = val; }
    float getMin() const { return vmin; }
    virtual void setMax(float val) { vmax = val; }
    float getMax() const { return vmax; }
    float getRange() const { return vmax - vmin; }
    virtual void setDefaultValue(float val) { defaultValue = val; }
    float getDefaultValue() const { return defaultValue; }
    void bounceValue();

    // Changing the tag tells the listener before and after.
    virtual void setTag(int32_t val);
    int32_t getTag() const { return tag; }
    virtual void setListener(IControlListener* l) { listener = l; }
    IControlListener* getListener() const { return listener; }

    // An edit gesture: the listener hears of it first at the begin and last
    // at the end, the frame (and through it the editor) in between.
    virtual void beginEdit();
    virtual void endEdit();
    bool isEditing() const { return editing > 0; }
    virtual void valueChanged();

    // Modifier that resets a knob to its default value on click.
    static int32_t kDefaultValueModifier;
    // Modifier for fine adjustment while dragging.
    static int32_t kZoomModifier;

protected:
    IControlListener* listener;
    int32_t tag;
    float value = 0.f;
    float vmin = 0.f;
    float vmax = 1.f;
    float defaultValue = 0.5f;
    int32_t editing = 0;
};

} // namespace VSTGUI
