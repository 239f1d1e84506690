// A view holding child views in stacking order: later children lie on top,
// are drawn last and are hit first. The container owns its children.
#pragma once

#include <vector>

#include "toolkit/cview.h"

namespace VSTGUI {

class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size);
    ~CViewContainer() override;

    // Takes over the caller's reference to the view.
    virtual bool addView(CView* view);
    // With forget false the caller receives the container's reference.
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    bool isChild(CView* view) const;
    int32_t getNbViews() const { return static_cast<int32_t>(children.size()); }
    CView* getView(int32_t index) const;
    bool hasChildren() const { return !children.empty(); }

    void setBackgroundColor(const CColor& color);
    const CColor& getBackgroundColor() const { return backgroundColor; }

    // The topmost visible, mouse-enabled child whose mouseable area holds the
    // point (in this container's parent coordinates); deep descends into
    // child containers.
    CView* getViewAt(const CPoint& where, bool deep = false) const;

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    virtual void drawBackgroundRect(CDrawContext* context, const CRect& updateRect);

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;

    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

    CView* getMouseDownView() const { return mouseDownView; }
    // Called when a view leaves the tree so no pointer to it stays behind.
    virtual void forgetMouseView(CView* view);

protected:
    std::vector<CView*> children;
    CColor backgroundColor = kTransparentCColor;
    CView* mouseDownView = nullptr;
};

} // namespace VSTGUI
