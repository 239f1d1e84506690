// Hands a link to the desktop's default handler without waiting for it.
#pragma once

namespace VSTGUI {

// Starts xdg-open with the link as its only argument, detached from the
// host: default signal mask and dispositions, descriptors 0-2 only, a
// session of its own. The result is not examined.
void openLinkDetached(const char* link);

// Collects the children started here that have ended; never waits. The
// editor calls it from its timer.
void reapLinkChildren();

} // namespace VSTGUI
