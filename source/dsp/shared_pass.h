// Passes that two or three modules next to each other in the chain share:
// one loop over the block does their work, so that their recursions run side
// by side. A shared pass gives the bits of the processes one after the
// other, and falls back to them wherever it does not apply. The modules that
// share passes never ask the engine to rescale a frame, so the rescale after
// the pass is the one after each of them.
#pragma once

#include <cstdint>

#include "dsp/module_types.h"

// Returns what first's process followed (if that returned 0) by second's
// would return.
using shared_pass_fxn = int32_t (*)(void* first, void* second, AudioFrame* frame);

// The shared pass for a module of kind first followed by one of kind second,
// or null.
shared_pass_fxn sharedPassFor(const module_fxns_t* first, const module_fxns_t* second);

// The same for three neighbours.
using shared_triple_fxn = int32_t (*)(void* first, void* second, void* third, AudioFrame* frame);
shared_triple_fxn sharedTripleFor(const module_fxns_t* first, const module_fxns_t* second,
                                  const module_fxns_t* third);

// The envelope estimator's fader, then the signal generator's on other
// channels: the generator's sine recursions run inside the envelope's loops.
int32_t envSigGen_process(void* envelope, void* generator, AudioFrame* frame);

// The saturator, then the high-pass on the same channels: while the
// saturator clips pointwise, each sample is clipped and filtered in the loop
// of the saturator's oscillator and level sums.
int32_t satHighPass_process(void* saturator, void* highPass, AudioFrame* frame);

// The modulator's fader, then the saturator and the high-pass on its output
// channels: while no channel fades, the modulator's products are formed in
// that loop as the saturator's input.
int32_t modSatHighPass_process(void* modulator, void* saturator, void* highPass, AudioFrame* frame);
