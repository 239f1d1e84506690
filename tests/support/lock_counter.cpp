#include "support/lock_counter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>

namespace {

thread_local bool tCounting = false;
std::atomic<int> gLocks{0};

using LockProc = int (*)(pthread_mutex_t*);

LockProc next(const char* name)
{
    return reinterpret_cast<LockProc>(dlsym(RTLD_NEXT, name));
}

LockProc gLock = next("pthread_mutex_lock");
LockProc gTryLock = next("pthread_mutex_trylock");

void note()
{
    if (tCounting)
        gLocks.fetch_add(1, std::memory_order_relaxed);
}

} // namespace

void resetLockCount()
{
    gLocks = 0;
}

void countLocks(bool on)
{
    tCounting = on;
}

int lockCount()
{
    return gLocks.load();
}

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    note();
    if (!gLock)
        gLock = next("pthread_mutex_lock");
    return gLock(mutex);
}

int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    note();
    if (!gTryLock)
        gTryLock = next("pthread_mutex_trylock");
    return gTryLock(mutex);
}

} // extern "C"
