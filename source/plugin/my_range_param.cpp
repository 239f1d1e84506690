#include "plugin/my_range_param.h"

#include "params/param_spec.h"

namespace Steinberg {
namespace HelloWorld {

CMyRangeParam::CMyRangeParam(const CParamSpec* r)
    : RangeParameter(r->titleW, static_cast<Vst::ParamID>(r->paramId), r->unitW, r->minValue, r->maxValue, 0.0, 0,
                     Vst::ParameterInfo::kCanAutomate, Vst::kRootUnitId, nullptr),
      spec(r)
{
    // The base computed the default linearly from plain 0, which lies below
    // ranges that start above 0; VST 3 wants a default inside [0, 1], and the
    // preset-1 value is the one the engine starts with.
    if (info.defaultNormalizedValue < 0.0 || info.defaultNormalizedValue > 1.0) {
        info.defaultNormalizedValue = r->presetValues[0];
        valueNormalized = info.defaultNormalizedValue;
    }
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
