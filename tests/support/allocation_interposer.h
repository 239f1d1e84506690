// Counts the heap allocations the calling thread makes while counting is on,
// anywhere in the process, libraries loaded with dlopen included: the
// allocator's entry points are defined in the test executable, ahead of
// libc's. Link it only into executables that are not built with a sanitizer.
#pragma once

void resetAllocationCount();
// Switches counting on or off for the calling thread.
void countAllocations(bool on);
int allocationCount();
// While counting, the allocations from the first-th on (0-based, counted
// since the last reset) fail and return null; -1 lets all of them succeed.
void failAllocationsFrom(int first);
int failedAllocationCount();
// Allocations minus releases made while counting.
int liveAllocationCount();
