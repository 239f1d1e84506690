// Counts the mutex locks the calling thread takes while counting is on,
// anywhere in the process: pthread_mutex_lock and trylock are defined in the
// test executable, which exports them ahead of libc's.
#pragma once

void resetLockCount();
void countLocks(bool on);
int lockCount();
