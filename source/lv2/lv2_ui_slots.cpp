// Preset and Save in the UI. A load writes the slot's values to the ports
// through the host, which then owns them like any edit: host, DSP and editor
// agree, and a session restore keeps them. A store asks the DSP, which holds
// the slots in its state.
#include "lv2/lv2_ui.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>

#include "params/param_spec.h"
#include "plugin/plug_controller.h"
#include "shell/registry.h"

using namespace Steinberg;

namespace trumblex44_lv2 {

void Lv2Ui::loadSlot(int32_t slot)
{
    if (slot < 1 || slot > get_preset_slot_count())
        return;
    const size_t row = static_cast<size_t>(slot - 1) * static_cast<size_t>(slotWidth);
    for (int32_t i = 0; i < slotWidth && row + static_cast<size_t>(i) < slots.size(); ++i) {
        const int32_t port = portOf(static_cast<Vst::ParamID>(get_presetable_id(i)));
        if (port < 0)
            continue;
        const float normalised = slots[row + static_cast<size_t>(i)];
        controller->setParamNormalized(static_cast<Vst::ParamID>(paramIds[port]), normalised);
        touch(static_cast<uint32_t>(port), true);
        writePort(static_cast<uint32_t>(port), specs[port]->toPlain(normalised));
        touch(static_cast<uint32_t>(port), false);
    }
}

void Lv2Ui::storeSlot(int32_t slot)
{
    if (slot >= 1 && slot <= get_preset_slot_count())
        sendMessage(urids.slotStore, slot);
}

void Lv2Ui::requestSlots()
{
    sendMessage(urids.slotRequest, 0);
}

void Lv2Ui::sendMessage(uint32_t otype, int32_t slot)
{
    // Without urid:map the host cannot carry messages: the factory slots
    // stay what a load uses.
    if (!map)
        return;
    uint8_t buffer[128];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, map);
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    auto* message = reinterpret_cast<LV2_Atom*>(lv2_atom_forge_object(&forge, &frame, 0, otype));
    if (!message)
        return;
    if (otype == urids.slotStore) {
        lv2_atom_forge_key(&forge, urids.slotNumber);
        lv2_atom_forge_int(&forge, slot);
    }
    lv2_atom_forge_pop(&forge, &frame);
    write(hostController, kControl, lv2_atom_total_size(message), urids.eventTransfer, message);
}

void Lv2Ui::takeSlotContents(const void* data, uint32_t size)
{
    const auto* atom = static_cast<const LV2_Atom*>(data);
    if (size < sizeof(LV2_Atom_Object) || lv2_atom_total_size(atom) > size
        || (atom->type != urids.object && atom->type != urids.blank))
        return;
    const auto* object = static_cast<const LV2_Atom_Object*>(data);
    if (object->body.otype != urids.slotContents)
        return;
    const LV2_Atom* values = nullptr;
    lv2_atom_object_get(object, urids.slotValues, &values, 0);
    if (!values || values->type != urids.vector || values->size < sizeof(LV2_Atom_Vector_Body))
        return;
    const auto* vector = reinterpret_cast<const LV2_Atom_Vector*>(values);
    if (vector->body.child_type != urids.floatType || vector->body.child_size != sizeof(float))
        return;
    const size_t count = (vector->atom.size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float);
    if (count != slots.size())
        return;
    const auto* floats = reinterpret_cast<const float*>(vector + 1);
    slots.assign(floats, floats + count);
    // The controller loads from its own copy the moment Preset changes.
    static_cast<HelloWorld::PlugController*>(controller.get())->setSlotValues(slots.data(), static_cast<int32>(count));
}

} // namespace trumblex44_lv2
