// The preset slots on the optional atom ports. The UI loads a slot by writing
// its values to the control ports through the host, so the host's values
// never disagree with the sound; it asks the DSP for the slots' contents and
// to store the current values into a slot. The store runs in the processor,
// as the VST 3 face's Save and Preset do.
#include "lv2/lv2_dsp.h"

#include <lv2/atom/util.h>

#include "params/param_spec.h"
#include "shell/registry.h"

using namespace Steinberg;

namespace trumblex44_lv2 {

void Lv2Dsp::readControlMessages()
{
    const auto* sequence = static_cast<const LV2_Atom_Sequence*>(ports[kControl]);
    if (!sequence || !map)
        return;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
    {
        if (event->body.type != urids.object && event->body.type != urids.blank)
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype == urids.slotRequest) {
            slotsChanged = true;
        } else if (object->body.otype == urids.slotStore) {
            const LV2_Atom* number = nullptr;
            lv2_atom_object_get(object, urids.slotNumber, &number, 0);
            if (number && number->type == urids.intType && number->size == sizeof(int32_t)) {
                const int32_t slot = reinterpret_cast<const LV2_Atom_Int*>(number)->body;
                if (slot >= 1 && slot <= get_preset_slot_count())
                    storeSlot = slot;
            }
        }
    }
}

void Lv2Dsp::storePendingSlot()
{
    const int32_t slot = storeSlot;
    storeSlot = 0;
    const CParamSpec* preset = get_param_spec(presetId);
    if (!preset || saveId < 0)
        return;
    // The host's current values first, then Save armed, then the slot: each
    // in a call of its own, so the store sees the values and the arming.
    changes.add(static_cast<Vst::ParamID>(saveId), 0, 1.0);
    callProcess(nullptr, nullptr, 0);
    changes.add(static_cast<Vst::ParamID>(presetId), 0, preset->toNormalized(static_cast<float>(slot)));
    callProcess(nullptr, nullptr, 0);

    const size_t row = static_cast<size_t>(slot - 1) * static_cast<size_t>(slotWidth);
    for (int32_t i = 0; i < slotWidth && row + static_cast<size_t>(i) < slots.size(); ++i) {
        const int32_t id = get_presetable_id(i);
        for (uint32_t p = 0; p < kControlPortCount; ++p)
            if (paramIds[p] == id)
                slots[row + static_cast<size_t>(i)] = std::min(1.0f, std::max(0.0f, specs[p]->toNormalized(sent[p])));
    }
    slotsChanged = true;
}

void Lv2Dsp::writeSlotContents()
{
    auto* notify = static_cast<LV2_Atom_Sequence*>(ports[kNotify]);
    if (!notify || !map)
        return;
    // The host says how much room it gave: the message goes whole or not at
    // all (then the next run tries again), and an empty sequence at least.
    const uint32_t capacity = notify->atom.size;
    const uint32_t message = sizeof(int64_t) + lv2_atom_pad_size(slotMessageSize());
    const bool fits = slotsChanged && capacity >= sizeof(LV2_Atom_Sequence) + message;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<uint8_t*>(notify), capacity);
    LV2_Atom_Forge_Frame sequenceFrame;
    if (!lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0))
        return;
    LV2_Atom_Forge_Frame objectFrame;
    if (fits && lv2_atom_forge_frame_time(&forge, 0)
        && lv2_atom_forge_object(&forge, &objectFrame, 0, urids.slotContents)) {
        lv2_atom_forge_key(&forge, urids.slotValues);
        lv2_atom_forge_vector(&forge, sizeof(float), urids.floatType, static_cast<uint32_t>(slots.size()),
                              slots.data());
        lv2_atom_forge_pop(&forge, &objectFrame);
        slotsChanged = false;
    }
    lv2_atom_forge_pop(&forge, &sequenceFrame);
}

uint32_t Lv2Dsp::slotMessageSize() const
{
    // The object atom with its header: one property (key and context), whose
    // value is a vector of the slot values.
    return static_cast<uint32_t>(sizeof(LV2_Atom_Object) + 2 * sizeof(uint32_t) + sizeof(LV2_Atom_Vector)
                                 + slots.size() * sizeof(float));
}

} // namespace trumblex44_lv2
