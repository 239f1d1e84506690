// Counts heap allocations and releases made while counting is on, and can
// make allocations fail from a given one on.
#pragma once

// failFrom: the first allocation of this window that fails (0-based), and
// every one after it; -1 lets all of them succeed.
void startCountingAllocations(long failFrom = -1);
// Allocations plus releases of the window.
long stopCountingAllocations();
// Of the last window: successful allocations minus releases, and the
// allocations that were made to fail.
long liveAllocations();
long failedAllocations();
