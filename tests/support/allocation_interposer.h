// Counts the heap allocations the calling thread makes while counting is on,
// anywhere in the process, libraries loaded with dlopen included: the
// allocator's entry points are defined in the test executable, ahead of
// libc's. Link it only into executables that are not built with a sanitizer.
#pragma once

void resetAllocationCount();
// Switches counting on or off for the calling thread.
void countAllocations(bool on);
int allocationCount();
