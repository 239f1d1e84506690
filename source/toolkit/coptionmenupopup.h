// The list of a menu's entries, drawn inside the frame while it is open.
#pragma once

#include "toolkit/coptionmenu.h"

namespace VSTGUI {

class COptionMenuPopup : public CView {
public:
    static constexpr CCoord kItemHeight = 18;

    // Placed below the menu, or above it when there is no room below.
    COptionMenuPopup(COptionMenu* menu, const CRect& frameBounds);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    // The release of the press that opened the popup chooses the entry under it.
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;
    // Escape closes without a change, as does losing the pointer or keyboard.
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    void looseFocus() override;

    // Entry under a frame point, -1 outside.
    int32_t entryAt(const CPoint& where) const;
    CRect entryRect(int32_t index) const;

private:
    SharedPointer<COptionMenu> menu;
    int32_t hoverIndex = -1;
};

} // namespace VSTGUI
