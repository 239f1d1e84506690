// One interface id per file: the linker takes it only when nobody else
// defines it, so plug-in and host code may bring their own.
#include "trumblex44/ieditorinspection.h"

namespace VSTGUI {
DEF_CLASS_IID(IEditorInspection)
}
