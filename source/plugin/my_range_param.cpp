#include "plugin/my_range_param.h"

#include "params/param_spec.h"

namespace Steinberg {
namespace HelloWorld {

CMyRangeParam::CMyRangeParam(const CParamSpec* r)
    : RangeParameter(r->titleW, static_cast<Vst::ParamID>(r->paramId), r->unitW, r->minValue, r->maxValue, 0.0, 0,
                     Vst::ParameterInfo::kCanAutomate, Vst::kRootUnitId, nullptr),
      spec(r)
{
    // The base derived the default linearly from plain 0 (Mix would reset to
    // 0, the effect off); the default is the value the engine starts with.
    double start = r->presetValues[0];
    if (!(start >= 0.0))
        start = 0.0;
    if (start > 1.0)
        start = 1.0;
    info.defaultNormalizedValue = start;
    valueNormalized = start;
}

Vst::ParamValue CMyRangeParam::toPlain(Vst::ParamValue normalised) const
{
    return spec->toPlain(static_cast<float>(normalised));
}

Vst::ParamValue CMyRangeParam::toNormalized(Vst::ParamValue plainValue) const
{
    return spec->toNormalized(static_cast<float>(plainValue));
}

} // namespace HelloWorld
} // namespace Steinberg
