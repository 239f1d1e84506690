// One interface id per file: the linker takes it only when nobody else
// defines it, so plug-in and host code may bring their own.
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

namespace Steinberg {
DEF_CLASS_IID(IPlugViewContentScaleSupport)
}
