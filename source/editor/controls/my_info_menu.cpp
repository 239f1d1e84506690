#include "editor/controls/my_info_menu.h"

#include <cstdlib>

#include "editor/controls/open_link.h"

namespace VSTGUI {
namespace MYMENU {

CMyInfoMenu::CMyInfoMenu(const CRect& r, IControlListener* l, const char* link, int32_t index, CBitmap* bg,
                         CBitmap* bgOpen)
    : COptionMenu(r, l, -1, bg, bgOpen, kBottom), triggerIndex(index)
{
    // Through the C runtime's conversion; a longer link is cut.
    wchar_t wide[kLinkCapacity] = {};
    const size_t n = link ? std::mbstowcs(wide, link, kLinkCapacity - 1) : 0;
    if (n != static_cast<size_t>(-1)) {
        for (size_t i = 0; i < n && i < kLinkCapacity - 1; ++i)
            linkTarget[i] = static_cast<char16_t>(wide[i]);
    }
}

CMyInfoMenu::~CMyInfoMenu() = default;

void CMyInfoMenu::setValue(float x)
{
    if (static_cast<int32_t>(x) != triggerIndex)
        return;
    wchar_t wide[kLinkCapacity] = {};
    for (int i = 0; i < kLinkCapacity - 1 && linkTarget[i]; ++i)
        wide[i] = static_cast<wchar_t>(linkTarget[i]);
    char bytes[kLinkCapacity * 4] = {};
    if (std::wcstombs(bytes, wide, sizeof(bytes) - 1) == static_cast<size_t>(-1))
        return;
    openLinkDetached(bytes);
}

} // namespace MYMENU
} // namespace VSTGUI
