// The plug-in's edit controller: the nine host parameters and the host's
// bypass, the processor's state adopted from its stream, the factory slots as
// one program list, and the editor view.
#pragma once

#include <mutex>
#include <vector>

#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

#include "plugin/preset_switch.h"

namespace Steinberg {
namespace HelloWorld {

// IUnitInfo: the root unit and its one program list, the factory slots.
class PlugController : public Vst::EditController, public Vst::IUnitInfo {
public:
    static FUnknown* createInstance(void* context);

    tresult PLUGIN_API initialize(FUnknown* context) SMTG_OVERRIDE;
    tresult PLUGIN_API setComponentState(IBStream* state) SMTG_OVERRIDE;
    // Indexes and ids outside the table answer kInvalidArgument.
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, Vst::ParameterInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamStringByValue(Vst::ParamID tag, Vst::ParamValue valueNormalized,
                                             Vst::String128 string) SMTG_OVERRIDE;
    tresult PLUGIN_API getParamValueByString(Vst::ParamID tag, Vst::TChar* string,
                                             Vst::ParamValue& valueNormalized) SMTG_OVERRIDE;
    // A write of Preset or Save loads or stores a slot here as the processor
    // does there (PresetSwitch), so host, editor and sound agree before any
    // audio runs.
    tresult PLUGIN_API setParamNormalized(Vst::ParamID tag, Vst::ParamValue value) SMTG_OVERRIDE;
    Vst::ParamValue PLUGIN_API getParamNormalized(Vst::ParamID tag) SMTG_OVERRIDE;
    tresult PLUGIN_API setComponentHandler(Vst::IComponentHandler* handler) SMTG_OVERRIDE;
    tresult PLUGIN_API setKnobMode(Vst::KnobMode mode) SMTG_OVERRIDE;
    IPlugView* PLUGIN_API createView(FIDString name) SMTG_OVERRIDE;

    int32 PLUGIN_API getUnitCount() SMTG_OVERRIDE { return 1; }
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, Vst::UnitInfo& info) SMTG_OVERRIDE;
    int32 PLUGIN_API getProgramListCount() SMTG_OVERRIDE;
    tresult PLUGIN_API getProgramListInfo(int32 listIndex, Vst::ProgramListInfo& info) SMTG_OVERRIDE;
    tresult PLUGIN_API getProgramName(Vst::ProgramListID listId, int32 programIndex,
                                      Vst::String128 name) SMTG_OVERRIDE;
    tresult PLUGIN_API getProgramInfo(Vst::ProgramListID, int32, Vst::CString, Vst::String128) SMTG_OVERRIDE
    {
        return kResultFalse;
    }
    tresult PLUGIN_API hasProgramPitchNames(Vst::ProgramListID, int32) SMTG_OVERRIDE { return kResultFalse; }
    tresult PLUGIN_API getProgramPitchName(Vst::ProgramListID, int32, int16, Vst::String128) SMTG_OVERRIDE
    {
        return kResultFalse;
    }
    Vst::UnitID PLUGIN_API getSelectedUnit() SMTG_OVERRIDE { return Vst::kRootUnitId; }
    tresult PLUGIN_API selectUnit(Vst::UnitID unitId) SMTG_OVERRIDE
    {
        return unitId == Vst::kRootUnitId ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API getUnitByBus(Vst::MediaType, Vst::BusDirection, int32, int32, Vst::UnitID&) SMTG_OVERRIDE
    {
        return kResultFalse;
    }
    tresult PLUGIN_API setUnitProgramData(int32, int32, IBStream*) SMTG_OVERRIDE { return kResultFalse; }

    OBJ_METHODS(PlugController, EditController)
    DEFINE_INTERFACES
        DEF_INTERFACE(Vst::IUnitInfo)
    END_DEFINE_INTERFACES(EditController)
    REFCOUNT_METHODS(EditController)

    // The editor's click on a preset slot, as an edit. A click on the slot
    // Preset holds, with Save off, loads it again: its values go out as edits.
    void presetClicked(Vst::ParamValue value);
    // The slots as the processor holds them (normalised, slot by slot), for a
    // face that learns them other than through the component state.
    void setSlotValues(const float* values, int32 count);

    // A host without a run loop gets the editor run by a thread of its own,
    // which holds this lock while it runs it; the calls above that the
    // editor shares with the host take it too. Uncontended otherwise.
    std::recursive_mutex& editLock() { return editMutex; }

private:
    bool isKnownId(Vst::ParamID tag);
    // The number of programs: the slots, when the parameters can choose them.
    int32 programCount() const;
    void applySlotAction(PresetSwitch::Action action, Vst::ParamValue presetValue);
    // The presetable values of the slot a Preset value selects; null for none.
    const float* slotOf(Vst::ParamValue presetValue) const;
    // The editor for this controller (see plug_controller_view.cpp).
    IPlugView* createEditor();

    std::vector<float> slots;
    PresetSwitch presetSwitch;

    std::recursive_mutex editMutex;
};

} // namespace HelloWorld
} // namespace Steinberg
