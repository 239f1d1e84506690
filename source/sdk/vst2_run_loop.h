// The run loop a VST 2 host does not have: the wrapper's effEditIdle calls
// serve it, or its editor thread when the host sends none.
#pragma once

#include "sdk/polled_run_loop.h"

namespace Steinberg {
namespace Vst {

using Vst2RunLoop = PolledRunLoop;

} // namespace Vst
} // namespace Steinberg
