#include "toolkit/x11_desktop_scale.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace VSTGUI {
namespace X11 {

double desktopScaleFromResources(const std::string& resources)
{
    static const char kKey[] = "Xft.dpi:";
    size_t lineStart = 0;
    while (lineStart < resources.size()) {
        size_t lineEnd = resources.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = resources.size();
        const std::string line = resources.substr(lineStart, lineEnd - lineStart);
        if (line.compare(0, sizeof(kKey) - 1, kKey) == 0) {
            const char* value = line.c_str() + sizeof(kKey) - 1;
            char* end = nullptr;
            const double dpi = std::strtod(value, &end);
            if (end == value || !std::isfinite(dpi) || dpi <= 0)
                return 1.0;
            return std::clamp(std::round(dpi / 96.0 * 4.0) / 4.0, 1.0, 4.0);
        }
        lineStart = lineEnd + 1;
    }
    return 1.0;
}

double readDesktopScale()
{
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    double scale = 1.0;
    if (!xcb_connection_has_error(c)) {
        // Desktops keep their X resources on the first screen's root window.
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        if (screen) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, screen->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0, 1 << 16),
                nullptr);
            if (reply) {
                const int length = xcb_get_property_value_length(reply);
                if (reply->format == 8 && length > 0)
                    scale = desktopScaleFromResources(
                        std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                                    static_cast<size_t>(length)));
                std::free(reply);
            }
        }
    }
    xcb_disconnect(c);
    return scale;
}

} // namespace X11
} // namespace VSTGUI
