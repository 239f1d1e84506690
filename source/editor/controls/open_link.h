// Hands a link to the desktop's default handler without waiting for it.
#pragma once

namespace VSTGUI {

// Starts xdg-open with the link as its only argument; the result is not
// examined. Children started earlier that have ended are reaped first.
void openLinkDetached(const char* link);

} // namespace VSTGUI
