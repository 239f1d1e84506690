// Counts heap allocations and releases made while counting is on.
#pragma once

void startCountingAllocations();
long stopCountingAllocations();
