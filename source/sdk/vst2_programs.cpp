// The controller's program list as VST 2 programs. Choosing one is a write
// of its program-change parameter, as a VST 3 host makes it; choosing the
// program in place therefore changes nothing.
#include "sdk/vst2_wrapper.h"

#include <cmath>

#include <pluginterfaces/vst/ivstunits.h>

#include "sdk/vst2_text.h"

namespace Steinberg {
namespace Vst {

void Vst2Wrapper::findPrograms()
{
    programNames.clear();
    FUnknownPtr<IUnitInfo> units(controller.get());
    if (!units || programParam < 0)
        return;
    // The list of the root unit, or the first one.
    ProgramListID listId = kNoProgramListId;
    for (int32 u = 0; u < units->getUnitCount(); ++u) {
        UnitInfo unit = {};
        if (units->getUnitInfo(u, unit) == kResultOk && unit.id == kRootUnitId)
            listId = unit.programListId;
    }
    for (int32 l = 0; l < units->getProgramListCount(); ++l) {
        ProgramListInfo list = {};
        if (units->getProgramListInfo(l, list) != kResultOk || list.programCount < 2)
            continue;
        if (listId != kNoProgramListId && list.id != listId)
            continue;
        for (int32 p = 0; p < list.programCount; ++p) {
            String128 name = {};
            if (units->getProgramName(list.id, p, name) != kResultOk)
                name[0] = 0;
            programNames.push_back(vst2ToUtf8(name, 128));
        }
        return;
    }
}

VstIntPtr Vst2Wrapper::currentProgram()
{
    if (programNames.empty())
        return 0;
    const double last = static_cast<double>(programNames.size() - 1);
    const double program = std::floor(values.load(programParam) * last + 0.5);
    return static_cast<VstIntPtr>(std::min(last, std::max(0.0, program)));
}

void Vst2Wrapper::setProgram(VstIntPtr program)
{
    if (programNames.empty() || program < 0 || program >= static_cast<VstIntPtr>(programNames.size()))
        return;
    setParameter(programParam, static_cast<float>(static_cast<double>(program) / (programNames.size() - 1)));
}

VstIntPtr Vst2Wrapper::programName(int program, char* text)
{
    if (!text)
        return 0;
    if (programNames.empty()) {
        if (program != 0)
            return 0;
        vst2CopyText("Default", text, Vst2Abi::kProgramNameSize);
        return 1;
    }
    if (program < 0 || program >= static_cast<int>(programNames.size()))
        return 0;
    vst2CopyText(programNames[static_cast<size_t>(program)], text, Vst2Abi::kProgramNameSize);
    return 1;
}

} // namespace Vst
} // namespace Steinberg
