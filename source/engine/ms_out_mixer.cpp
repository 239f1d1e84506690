#include "engine/ms_out_mixer.h"

#include "dsp/gain_matrix.h"

namespace {

const gainMatrix_config_t kMixerConfig = {20, 1, 4, 2, 128};

// Left = ch0 x pair A + ch2 x pair B; right = ch1 x pair A + ch3 x pair B.
const uint8_t kSources[4][2] = {
    {0, 0},
    {0, 0},
    {0, 0},
    {0, 0},
};
const uint8_t kCurves[4][2] = {
    {2, 0},
    {0, 2},
    {3, 0},
    {0, 3},
};

} // namespace

CMsOutMixer::CMsOutMixer()
{
    frameSize = 128;
    rangeCount = 0;
    indexCell = &indexCellOf();
    fxns = &gainMatrix_fxns;
    createParams = &kMixerConfig;
    ranges = nullptr;
    createSpec = &CMsOutMixer::create;
}

int32_t CMsOutMixer::configure(void* const* handles)
{
    void* gm = findHandle(handles);
    if (!gm)
        return 1;
    int32_t status = gainMatrix_setRouting(gm, &kSources[0][0], &kCurves[0][0]);
    if (status == 0)
        status = gainMatrix_setLevel(gm, 0, 1.0f);
    // This first ramp still uses the initial law: linear over 100 ms.
    if (status == 0)
        status = gainMatrix_commit(gm, 0);
    if (status == 0)
        status = gainMatrix_setRampTime(gm, 0, 40);
    if (status == 0)
        status = gainMatrix_setRampLaw(gm, 0, 1, 0, 5);
    return status == -1 ? 1 : 0;
}
