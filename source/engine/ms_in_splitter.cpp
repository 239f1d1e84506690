#include "engine/ms_in_splitter.h"

#include "dsp/gain_matrix.h"

namespace {

const gainMatrix_config_t kSplitterConfig = {20, 2, 2, 6, 128};

// Rows per input, columns per output: 0, 1 and 4, 5 carry the dry copies
// (source 1), 2 and 3 the effect path (source 0).
const uint8_t kSources[2][6] = {
    {1, 1, 0, 0, 1, 1},
    {1, 1, 0, 0, 1, 1},
};
const uint8_t kCurves[2][6] = {
    {1, 0, 1, 0, 1, 0},
    {0, 1, 0, 1, 0, 1},
};

} // namespace

CMsInSplitter::CMsInSplitter()
{
    frameSize = 128;
    rangeCount = 0;
    indexCell = &indexCellOf();
    fxns = &gainMatrix_fxns;
    createParams = &kSplitterConfig;
    ranges = nullptr;
    createSpec = &CMsInSplitter::create;
}

int32_t CMsInSplitter::configure(void* const* handles)
{
    void* gm = findHandle(handles);
    if (!gm)
        return 1;
    // Each pair keeps the status of its second call; a failure stops the rest.
    int32_t status = gainMatrix_setRouting(gm, &kSources[0][0], &kCurves[0][0]);
    if (status == 0) {
        gainMatrix_setLevel(gm, 0, 1.0f);
        status = gainMatrix_setLevel(gm, 1, 1.0f);
    }
    // These ramps still use the initial law: linear over 100 ms.
    if (status == 0) {
        gainMatrix_commit(gm, 0);
        status = gainMatrix_commit(gm, 1);
    }
    if (status == 0) {
        gainMatrix_setRampTime(gm, 0, 40);
        status = gainMatrix_setRampTime(gm, 1, 40);
    }
    if (status == 0) {
        gainMatrix_setRampLaw(gm, 0, 1, 0, 5);
        status = gainMatrix_setRampLaw(gm, 1, 1, 0, 5);
    }
    return status == -1 ? 1 : 0;
}
