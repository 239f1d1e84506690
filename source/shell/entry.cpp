#include "shell/entry.h"

#include "sdk/linuxmain.h"
#include "shell/registry.h"

bool initialise_plugin()
{
    return register_once(register_all) == 0;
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
