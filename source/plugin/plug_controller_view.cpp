// The editor view the controller hands to the host for "editor". Kept apart
// so the editor's code can replace this one function.
#include "plugin/plug_controller.h"

#include "editor/my_vst3_editor.h"

namespace Steinberg {
namespace HelloWorld {

IPlugView* PlugController::createEditor()
{
    return new VSTGUI::CMyVST3Editor(this, "view", "");
}

} // namespace HelloWorld
} // namespace Steinberg
