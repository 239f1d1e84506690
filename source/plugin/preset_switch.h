// Which writes of "Preset" and "Save" load or store a slot. The processor
// and the controller decide alike, each over the values it holds.
//
// A write that changes nothing does nothing: hosts send back every value they
// read (after restoring a chunk, at transport start), and such a write must
// not put a slot over the settings.
// - Preset moved to another slot: with Save off that slot loads; with Save
//   on the settings are stored into it and Save goes off.
// - Preset written with the slot it holds: nothing, unless Save was switched
//   on since Preset's last write; then the settings are stored into that slot
//   (a save into the selected slot).
// - Save written: arms or disarms, nothing more.
// A restored state puts both values in place and arms nothing.
#pragma once

#include "params/param_spec.h"

namespace Steinberg {
namespace HelloWorld {

class PresetSwitch {
public:
    enum class Action { none, load, store };

    // held: the value Save has before this write; normalised values.
    void saveWritten(float held, float value)
    {
        if (value != held)
            armedSince = value != 0.0f;
    }

    // held: the value Preset has before this write; save: Save's value.
    Action presetWritten(const CParamSpec& preset, float held, float value, float save)
    {
        const bool moved = preset.toPlain(value) != preset.toPlain(held);
        const bool armed = armedSince;
        armedSince = false;
        if (save != 0.0f)
            return moved || armed ? Action::store : Action::none;
        return moved ? Action::load : Action::none;
    }

    void restored() { armedSince = false; }

private:
    bool armedSince = false;
};

} // namespace HelloWorld
} // namespace Steinberg
