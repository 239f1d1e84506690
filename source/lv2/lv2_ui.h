// The LV2 face's UI: the plug-in's editor, over its own edit controller, in
// the host's X window (or one of its own). It reaches the DSP only through
// the host: knob edits leave as plain port values, a slot load writes the
// slot's values to the ports, a store goes as a message on the atom port.
// No instance access, so it works when the host runs the DSP elsewhere.
//
// Threads: the host calls everything on its UI thread, and its idle calls
// are the editor's run loop (X events and timers).
#pragma once

#include <cstdint>
#include <vector>

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/gui/iplugview.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>

#include "lv2/lv2_ports.h"
#include "lv2/lv2_slot_urids.h"
#include "lv2/lv2_ui_window.h"
#include "sdk/vst2_run_loop.h"

class CParamSpec;

namespace trumblex44_lv2 {

class Lv2Ui final : public Steinberg::Vst::IComponentHandler, public Steinberg::IPlugFrame {
public:
    // Null when the editor cannot be made. With a ui:parent the editor opens
    // in it at once; without one it opens in an unmapped top-level window of
    // its own, the widget, which show() maps.
    static Lv2Ui* create(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_Feature* const* features,
                         LV2UI_Widget* widget);
    void destroy();

    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer);
    // Non-zero once the window of its own was closed by the user.
    int idle();
    int show();
    int hide();

    // IComponentHandler: the editor's edits.
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue valueNormalized) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) SMTG_OVERRIDE;

    // IPlugFrame
    Steinberg::tresult PLUGIN_API resizeView(Steinberg::IPlugView* view, Steinberg::ViewRect* newSize) SMTG_OVERRIDE;

    // Lives until destroy(): reference counting is a formality.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    Lv2Ui() = default;
    ~Lv2Ui();
    bool setUp(const LV2_Feature* const* features);
    bool attach(uint32_t window);
    bool openOwnWindow();
    void detach();

    int32_t portOf(Steinberg::Vst::ParamID id) const;
    void writePort(uint32_t port, float plain);
    void touch(uint32_t port, bool grabbed);
    // Preset and Save, as the processor would take them, turned into port
    // writes and messages.
    void loadSlot(int32_t slot);
    void storeSlot(int32_t slot);
    void requestSlots();
    void sendMessage(uint32_t otype, int32_t slot);
    void takeSlotContents(const void* atom, uint32_t size);

    LV2UI_Write_Function write = nullptr;
    LV2UI_Controller hostController = nullptr;
    const LV2UI_Resize* resize = nullptr;
    const LV2UI_Touch* touchFeature = nullptr;
    LV2_URID_Map* map = nullptr;
    uintptr_t parent = 0;
    double scaleFactor = 0.0;

    Steinberg::IPtr<Steinberg::Vst::IEditController> controller;
    Steinberg::IPtr<Steinberg::IPlugView> view;
    bool attached = false;
    Steinberg::Vst::Vst2RunLoop runLoop;
    Lv2UiWindow ownWindow;

    const CParamSpec* specs[kControlPortCount] = {};
    int32_t paramIds[kControlPortCount] = {};
    int32_t presetId = -1;
    int32_t saveId = -1;
    bool saveArmed = false;
    // The slots' values (normalised): the factory ones until the DSP sends its own.
    std::vector<float> slots;
    int32_t slotWidth = 0;

    struct Urids : SlotMessageUrids {
        LV2_URID eventTransfer = 0;
    } urids;
};

} // namespace trumblex44_lv2
