#include "shell/entry.h"

#include "sdk/linuxmain.h"
#include "shell/registry.h"

bool initialise_plugin()
{
    if (is_registered())
        return true;
    const int32_t status = register_all();
    // Registration is attempted once, whatever its outcome.
    mark_registered();
    return status == 0;
}

bool InitDll()
{
    return initialise_plugin();
}

bool ExitDll()
{
    // The registries stay until the library is unloaded.
    return true;
}

// Called by ModuleEntry / ModuleExit, the entry points Linux hosts use.
bool InitModule()
{
    return initialise_plugin();
}

bool DeinitModule()
{
    return true;
}
