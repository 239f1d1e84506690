/*
 * Applies the three gain parameters to two modules found by their positions in the handle array.
 * Index 0 sets the output mixer's pair gains as a dry/processed crossfade. Index 1 sets the input
 * splitter's level from decibels, and index 2 does the same for the output mixer's level. Each
 * setter is followed by a commit on the same module. The result is 0 on success and 1 on failure.
 */
#include "engine/acu_gain.h"

#include <cmath>

#include "dsp/gain_matrix.h"
#include "engine/ms_in_splitter.h"
#include "engine/ms_out_mixer.h"
#include "params/params.h"

CAcuGain::CAcuGain()
{
    paramCount = 3;
    indexCell = &indexCellOf();
    createUnit = &create;
}

int32_t CAcuGain::apply(void* const* handles, CAudioControlUnit* const*, int32_t indexInUnit, float plain)
{
    const int32_t mixerPos = CMsOutMixer().getIndex();
    const int32_t splitterPos = CMsInSplitter().getIndex();
    // Rejects a missing module position, a missing handle array or an index outside 0..2.
    if (mixerPos < 0 || splitterPos < 0 || !handles || indexInUnit < 0 || indexInUnit > 2)
        return 1;
    void* mixer = handles[mixerPos];
    void* splitter = handles[splitterPos];
    if (!mixer || !splitter)
        return 1;

    int32_t status = 0;
    switch (indexInUnit) {
    case 0: // dry pair 1 - mix, processed pair mix
        // A mix of 0.25 gives a dry gain of 0.75 and a processed gain of 0.25. The commit is
        // skipped if the set fails.
        status = gainMatrix_setPairGains(mixer, 0, 1.0f - plain, plain);
        if (status == 0)
            status = gainMatrix_commit(mixer, 0);
        break;
    case 1: // the effect path's input gain only
        // Decibels become a linear level: −6 dB gives 10^−0.3 ≈ 0.501, and 0 dB gives 1.
        status = gainMatrix_setLevel(splitter, 0, std::pow(10.0f, plain / 20.0f));
        if (status == 0)
            status = gainMatrix_commit(splitter, 0);
        break;
    default:
        status = gainMatrix_setLevel(mixer, 0, std::pow(10.0f, plain / 20.0f));
        if (status == 0)
            status = gainMatrix_commit(mixer, 0);
        break;
    }
    // Only a status of −1 is reported as failure.
    return status == -1 ? 1 : 0;
}

CParamSpec* CAcuGain::getParamSpec(int32_t indexInUnit)
{
    switch (indexInUnit) {
    case 0: return &paramMix();
    case 1: return &paramIntensity();
    case 2: return &paramVolume();
    default: return nullptr;
    }
}
