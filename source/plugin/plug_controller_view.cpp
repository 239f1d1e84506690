// The editor view the controller hands to the host for "editor". Kept apart
// so the editor's code can replace this one function.
#include "plugin/plug_controller.h"

namespace Steinberg {
namespace HelloWorld {

IPlugView* PlugController::createEditor()
{
    // No editor yet: the host runs the plug-in without one.
    return nullptr;
}

} // namespace HelloWorld
} // namespace Steinberg
