// Model as hosts see it: its display text is the sound model's name, and it
// takes a name (or the number) back.
#pragma once

#include "plugin/my_range_param.h"

namespace Steinberg {
namespace HelloWorld {

class CModelParam : public CMyRangeParam {
public:
    explicit CModelParam(const CParamSpec* r);

    void toString(Vst::ParamValue normalized, Vst::String128 string) const SMTG_OVERRIDE;
    bool fromString(const Vst::TChar* string, Vst::ParamValue& normalized) const SMTG_OVERRIDE;
};

} // namespace HelloWorld
} // namespace Steinberg
