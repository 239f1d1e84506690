// A host parameter made from one static parameter record, converting with
// the record's own plain/normalised mapping.
#pragma once

#include <public.sdk/source/vst/vstparameters.h>

class CParamSpec;

namespace Steinberg {
namespace HelloWorld {

class CMyRangeParam : public Vst::RangeParameter {
public:
    explicit CMyRangeParam(const CParamSpec* r);

    Vst::ParamValue toPlain(Vst::ParamValue normalised) const SMTG_OVERRIDE;
    Vst::ParamValue toNormalized(Vst::ParamValue plainValue) const SMTG_OVERRIDE;

    const CParamSpec* spec;
};

} // namespace HelloWorld
} // namespace Steinberg
