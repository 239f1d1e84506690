// The content scale the desktop asks for: the X server's Xft.dpi resource
// over 96, to the nearest quarter, within 1 to 4; 1 without a display or
// without the resource.
#pragma once

#include <string>

namespace VSTGUI {
namespace X11 {

double readDesktopScale();
// The same rule applied to the text of a RESOURCE_MANAGER property.
double desktopScaleFromResources(const std::string& resources);

} // namespace X11
} // namespace VSTGUI
