#include "toolkit/coptionmenu.h"

#include "toolkit/cframe.h"
#include "toolkit/coptionmenupopup.h"

namespace VSTGUI {

COptionMenu::COptionMenu(const CRect& r, IControlListener* l, int32_t t, CBitmap* bg, CBitmap* bgOpen, int32_t s)
    : CParamDisplay(r, bg, s), backgroundWhenOpen(bgOpen)
{
    listener = l;
    tag = t;
    vmin = 0.f;
    vmax = 0.f;
}

COptionMenu::~COptionMenu() = default;

CMenuItem* COptionMenu::addEntry(UTF8StringPtr title, int32_t index, int32_t flags)
{
    auto item = std::make_unique<CMenuItem>(title, flags);
    CMenuItem* raw = item.get();
    if (index < 0 || index >= getNbEntries())
        entries.push_back(std::move(item));
    else
        entries.insert(entries.begin() + index, std::move(item));
    vmax = static_cast<float>(getNbEntries() - 1);
    return raw;
}

CMenuItem* COptionMenu::addSeparator(int32_t index) { return addEntry("", index, CMenuItem::kSeparator); }

bool COptionMenu::removeEntry(int32_t index)
{
    if (index < 0 || index >= getNbEntries())
        return false;
    entries.erase(entries.begin() + index);
    if (currentIndex >= getNbEntries())
        currentIndex = -1;
    return true;
}

void COptionMenu::removeAllEntry()
{
    entries.clear();
    currentIndex = -1;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const
{
    if (index < 0 || index >= getNbEntries())
        return nullptr;
    return entries[static_cast<size_t>(index)].get();
}

bool COptionMenu::setCurrent(int32_t index, bool countSeparator)
{
    int32_t target = index;
    if (!countSeparator) {
        target = -1;
        for (int32_t i = 0, n = 0; i < getNbEntries(); ++i) {
            if (entries[static_cast<size_t>(i)]->isSeparator())
                continue;
            if (n++ == index) {
                target = i;
                break;
            }
        }
    }
    if (target < 0 || target >= getNbEntries())
        return false;
    currentIndex = target;
    invalid();
    return true;
}

int32_t COptionMenu::getCurrentIndex(bool countSeparator) const
{
    if (countSeparator || currentIndex < 0)
        return currentIndex;
    int32_t n = 0;
    for (int32_t i = 0; i < currentIndex; ++i)
        if (!entries[static_cast<size_t>(i)]->isSeparator())
            ++n;
    return n;
}

void COptionMenu::setValue(float val)
{
    const int32_t index = static_cast<int32_t>(val);
    if (index >= 0 && index < getNbEntries())
        currentIndex = index;
    CControl::setValue(val);
    invalid();
}

std::string COptionMenu::getDisplayText() const
{
    CMenuItem* item = getCurrent();
    return item ? item->getTitle() : std::string();
}

void COptionMenu::draw(CDrawContext* context)
{
    CBitmap* bg = (popupOpen && backgroundWhenOpen) ? backgroundWhenOpen.get() : background.get();
    if (bg)
        context->drawBitmap(bg, size);
    else if (!transparent)
        context->fillRect(size, backColor);
    drawPlatformText(context, getDisplayText());
    dirty = false;
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CButtonState& buttons)
{
    if (!buttons.isLeftButton())
        return kMouseEventNotHandled;
    popup();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

bool COptionMenu::onWheel(const CPoint&, const float& distance, const CButtonState&)
{
    if (!getMouseEnabled() || distance == 0.f || popupOpen)
        return false;
    const int32_t direction = distance > 0.f ? -1 : 1;
    int32_t index = currentIndex;
    for (int32_t i = currentIndex + direction; i >= 0 && i < getNbEntries(); i += direction) {
        if (entries[static_cast<size_t>(i)]->isEnabled()) {
            index = i;
            break;
        }
    }
    if (index != currentIndex && index >= 0) {
        remember();
        beginEdit();
        setValue(static_cast<float>(index));
        valueChanged();
        endEdit();
        forget();
    }
    return true;
}

bool COptionMenu::popup()
{
    CFrame* frame = getFrame();
    if (!frame || popupOpen)
        return false;
    auto* view = new COptionMenuPopup(this, frame->getViewSize());
    popupOpen = true;
    popupView = view;
    frame->setModalView(view);
    view->forget();
    invalid();
    return true;
}

void COptionMenu::closePopup()
{
    if (!popupOpen)
        return;
    popupOpen = false;
    CFrame* frame = getFrame();
    if (frame && frame->getModalView() == popupView)
        frame->setModalView(nullptr);
    popupView = nullptr;
    invalid();
}

void COptionMenu::selectEntry(int32_t index)
{
    CMenuItem* item = getEntry(index);
    if (!item || !item->isEnabled())
        return;
    remember();
    closePopup();
    beginEdit();
    setValue(static_cast<float>(index));
    valueChanged();
    endEdit();
    forget();
}

COptionMenuPopup::COptionMenuPopup(COptionMenu* m, const CRect& bounds) : CView(CRect()), menu(m)
{
    const CRect at = m->localToFrame(m->getViewSize());
    const CCoord height = kItemHeight * m->getNbEntries() + 2;
    CCoord width = at.getWidth();
    for (int32_t i = 0; i < m->getNbEntries(); ++i) {
        // A rough width estimate keeps long entries readable without a context.
        const CCoord textWidth = static_cast<CCoord>(m->getEntry(i)->getTitle().size()) * 7 + 20;
        if (textWidth > width)
            width = textWidth;
    }
    CRect r(at.left, at.bottom, at.left + width, at.bottom + height);
    if (r.bottom > bounds.bottom && at.top - height >= bounds.top)
        r.offset(0, -(height + at.getHeight()));
    if (r.right > bounds.right)
        r.offset(bounds.right - r.right, 0);
    if (r.left < bounds.left)
        r.offset(bounds.left - r.left, 0);
    size = r;
    mouseableArea = r;
}

CRect COptionMenuPopup::entryRect(int32_t index) const
{
    return CRect(size.left + 1, size.top + 1 + index * kItemHeight, size.right - 1,
                 size.top + 1 + (index + 1) * kItemHeight);
}

int32_t COptionMenuPopup::entryAt(const CPoint& where) const
{
    if (!size.pointInside(where))
        return -1;
    int32_t index = static_cast<int32_t>((where.y - size.top - 1) / kItemHeight);
    return index >= 0 && index < menu->getNbEntries() ? index : -1;
}

void COptionMenuPopup::draw(CDrawContext* context)
{
    context->fillRect(size, CColor(248, 248, 248, 255));
    context->frameRect(size, kBlackCColor);
    const bool checks = (menu->getStyle() & kCheckStyle) != 0;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        CMenuItem* item = menu->getEntry(i);
        CRect r = entryRect(i);
        if (item->isSeparator()) {
            const CCoord y = r.top + r.getHeight() / 2;
            context->drawLine(CPoint(r.left + 4, y), CPoint(r.right - 4, y), kGreyCColor);
            continue;
        }
        if (i == hoverIndex && item->isEnabled())
            context->fillRect(r, CColor(255, 190, 190, 255));
        CRect textRect = r;
        textRect.left += 16;
        context->drawString(item->getTitle(), textRect, kLeftText, menu->getFont(),
                            item->isEnabled() ? kBlackCColor : CColor(140, 140, 140, 255));
        if (checks && i == menu->getCurrentIndex(true))
            context->drawString("x", CRect(r.left + 3, r.top, r.left + 14, r.bottom), kCenterText,
                                menu->getFont(), kBlackCColor);
    }
    dirty = false;
}

CMouseEventResult COptionMenuPopup::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    const int32_t index = entryAt(where);
    if (index < 0) {
        menu->closePopup();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    CMenuItem* item = menu->getEntry(index);
    if (buttons.isLeftButton() && item && item->isEnabled())
        menu->selectEntry(index);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult COptionMenuPopup::onMouseUp(CPoint& where, const CButtonState&)
{
    const int32_t index = entryAt(where);
    CMenuItem* item = menu->getEntry(index);
    if (item && item->isEnabled())
        menu->selectEntry(index);
    return kMouseEventHandled;
}

bool COptionMenuPopup::onWheel(const CPoint&, const float&, const CButtonState&) { return true; }

int32_t COptionMenuPopup::onKeyDown(VstKeyCode& keyCode)
{
    if (keyCode.virt != VKEY_ESCAPE)
        return -1;
    menu->closePopup();
    return 1;
}

void COptionMenuPopup::looseFocus() { menu->closePopup(); }

CMouseEventResult COptionMenuPopup::onMouseMoved(CPoint& where, const CButtonState&)
{
    const int32_t index = entryAt(where);
    if (index != hoverIndex) {
        hoverIndex = index;
        if (CFrame* frame = menu->getFrame())
            frame->invalidRect(size);
    }
    return kMouseEventHandled;
}

} // namespace VSTGUI
