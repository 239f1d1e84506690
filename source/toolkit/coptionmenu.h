// A control that shows the title of its current entry and, on a click,
// pops up its entries inside the frame.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "toolkit/cparamdisplay.h"

namespace VSTGUI {

class CMenuItem {
public:
    enum Flags : int32_t { kNoFlags = 0, kDisabled = 1 << 0, kTitle = 1 << 1, kChecked = 1 << 2, kSeparator = 1 << 3 };

    CMenuItem(UTF8StringPtr t, int32_t f = kNoFlags) : title(t ? t : ""), flags(f) {}
    const std::string& getTitle() const { return title; }
    int32_t getFlags() const { return flags; }
    bool isEnabled() const { return !(flags & (kDisabled | kTitle | kSeparator)); }
    bool isSeparator() const { return (flags & kSeparator) != 0; }
    void setEnabled(bool state) { flags = state ? (flags & ~kDisabled) : (flags | kDisabled); }

private:
    std::string title;
    int32_t flags;
};

class COptionMenu : public CParamDisplay {
public:
    COptionMenu(const CRect& size, IControlListener* listener, int32_t tag, CBitmap* background = nullptr,
                CBitmap* backgroundWhenOpen = nullptr, int32_t style = 0);
    ~COptionMenu() override;

    // Inserts at index, or appends when index is negative or past the end.
    CMenuItem* addEntry(UTF8StringPtr title, int32_t index = -1, int32_t flags = CMenuItem::kNoFlags);
    CMenuItem* addSeparator(int32_t index = -1);
    bool removeEntry(int32_t index);
    void removeAllEntry();
    int32_t getNbEntries() const { return static_cast<int32_t>(entries.size()); }
    CMenuItem* getEntry(int32_t index) const;

    // Without countSeparator the index skips separators.
    bool setCurrent(int32_t index, bool countSeparator = true);
    int32_t getCurrentIndex(bool countSeparator = false) const;
    CMenuItem* getCurrent() const { return getEntry(currentIndex); }

    void setValue(float val) override;
    std::string getDisplayText() const override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    // A notch up chooses the enabled entry before the current one, down the
    // one after, as one gesture; nothing past either end.
    bool onWheel(const CPoint& where, const float& distance, const CButtonState& buttons) override;

    // Opens the popup inside the frame; false without a frame.
    bool popup();
    void closePopup();
    bool isPopupOpen() const { return popupOpen; }
    // What the popup does when the user picks an enabled entry.
    void selectEntry(int32_t index);

    CBitmap* getBackgroundWhenOpen() const { return backgroundWhenOpen; }

private:
    std::vector<std::unique_ptr<CMenuItem>> entries;
    SharedPointer<CBitmap> backgroundWhenOpen;
    int32_t currentIndex = -1;
    bool popupOpen = false;
    CView* popupView = nullptr;
};

} // namespace VSTGUI
