#include "plugin/model_param.h"

#include <cctype>
#include <cmath>

#include <pluginterfaces/base/ustring.h>

#include "engine/model_table.h"
#include "params/param_spec.h"

namespace Steinberg {
namespace HelloWorld {

namespace {

bool same_name(const char16_t* typed, const char* name)
{
    for (; *typed && *name; ++typed, ++name) {
        if (*typed > 127 || std::tolower(static_cast<unsigned char>(*typed)) != std::tolower(static_cast<unsigned char>(*name)))
            return false;
    }
    return *typed == 0 && *name == 0;
}

} // namespace

CModelParam::CModelParam(const CParamSpec* r) : CMyRangeParam(r)
{
}

void CModelParam::toString(Vst::ParamValue normalized, Vst::String128 string) const
{
    const long model = std::lround(toPlain(normalized));
    if (model < 0 || model >= static_cast<long>(kModelCount)) {
        CMyRangeParam::toString(normalized, string);
        return;
    }
    UString(string, 128).fromAscii(kModels[model].name);
}

bool CModelParam::fromString(const Vst::TChar* string, Vst::ParamValue& normalized) const
{
    if (!string)
        return false;
    for (uint32 model = 0; model < kModelCount; ++model) {
        if (same_name(reinterpret_cast<const char16_t*>(string), kModels[model].name)) {
            normalized = toNormalized(model);
            return true;
        }
    }
    // Hosts and sessions that stored the number still get their model.
    return CMyRangeParam::fromString(string, normalized);
}

} // namespace HelloWorld
} // namespace Steinberg
