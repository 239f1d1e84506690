/*
 * Hosts the plug-in's VST 3 editor under LV2. It acts as its controller's component handler and
 * its view's frame, embedding the view in the host's parent window or in its own X11 window. Host
 * port values reach the controller normalised. Editor edits go back to the host as plain port
 * writes, except Save and Preset, which arm a store or pick a slot to store or load. Slot contents
 * from the DSP arrive on the notify port. The run loop reaches the view through queryInterface and
 * is driven from idle.
 */
#include "lv2/lv2_ui.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <lv2/atom/atom.h>
#include <lv2/options/options.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/gui/iplugviewcontentscalesupport.h>

#include "lv2/lv2_uris.h"
#include "params/param_spec.h"
#include "plugin/plug_controller.h"
#include "shell/registry.h"
#include "trumblex44/ieditorinspection.h"

using namespace Steinberg;

namespace trumblex44_lv2 {

namespace {

const void* feature(const LV2_Feature* const* features, const char* uri)
{
    // Scans the null-terminated feature list; a null list or no match gives null.
    for (int i = 0; features && features[i]; ++i)
        if (features[i]->URI && std::strcmp(features[i]->URI, uri) == 0)
            return features[i]->data;
    return nullptr;
}

} // namespace

Lv2Ui* Lv2Ui::create(LV2UI_Write_Function write, LV2UI_Controller controller, const LV2_Feature* const* features,
                     LV2UI_Widget* widget)
{
    // Without a write function no edit could reach the host, so there is no UI.
    if (!write)
        return nullptr;
    try {
        auto* ui = new Lv2Ui();
        ui->write = write;
        ui->hostController = controller;
        // A nonzero parent means embedding in the host's window; otherwise the UI opens a window
        // of its own.
        if (!ui->setUp(features)
            || !(ui->parent ? ui->attach(static_cast<uint32_t>(ui->parent)) : ui->openOwnWindow())) {
            // destroy deletes the UI, and the destructor detaches the view, closes any own window
            // and terminates the controller.
            ui->destroy();
            return nullptr;
        }
        if (widget) {
            uint32_t window = ui->ownWindow.id();
            // When embedded, the own window has id 0, and the view's window is taken from
            // IEditorInspection if the view offers it.
            if (!window)
                if (FUnknownPtr<VSTGUI::IEditorInspection> inspection{ui->view})
                    window = inspection->getWindowId();
            *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(window));
        }
        ui->requestSlots();
        return ui;
    } catch (...) {
        // Exceptions from setup become null, so none reaches the host.
        return nullptr;
    }
}

void Lv2Ui::destroy()
{
    delete this;
}

bool Lv2Ui::setUp(const LV2_Feature* const* features)
{
    if (register_once(register_parameters) != 0)
        return false;
    // The parent window is read as an integer id, and zero means the host gave none.
    parent = reinterpret_cast<uintptr_t>(feature(features, LV2_UI__parent));
    resize = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize));
    touchFeature = static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch));
    map = static_cast<LV2_URID_Map*>(const_cast<void*>(feature(features, LV2_URID__map)));
    if (map) {
        auto id = [this](const char* uri) { return map->map(map->handle, uri); };
        urids.eventTransfer = id(LV2_ATOM__eventTransfer);
        mapSlotMessageUrids(map, urids);
        // The host's content scale, where it gives one.
        const auto* options = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
        const LV2_URID scaleKey = id(LV2_UI__scaleFactor);
        // Runs only with a map, since the Float type is needed for the check. options may be null,
        // and a later valid scale overrides an earlier one.
        for (const LV2_Options_Option* o = options; o && (o->key || o->value); ++o)
            if (o->key == scaleKey && o->type == urids.floatType && o->size == sizeof(float) && o->value) {
                const float f = *static_cast<const float*>(o->value);
                if (std::isfinite(f) && f > 0.0f)
                    scaleFactor = f;
            }
    }

    if (!bindControlPorts(specs, paramIds))
        return false;
    presetId = get_preset_param_id();
    saveId = get_save_param_id();
    slotWidth = get_presetable_count();
    // The slots start from the registry's stored preset values at index s * slotWidth + i. With a
    // width of 7, the fourth value of the second slot sits at 1 * 7 + 3 = 10. A parameter without
    // a record leaves 0.
    slots.assign(static_cast<size_t>(get_preset_value_total()), 0.0f);
    for (int32_t s = 0; s < get_preset_slot_count(); ++s)
        for (int32_t i = 0; i < slotWidth; ++i)
            if (const CParamSpec* spec = get_param_spec(get_presetable_id(i)))
                slots[static_cast<size_t>(s * slotWidth + i)] = spec->presetValues[s];

    FUnknown* made = HelloWorld::PlugController::createInstance(nullptr);
    if (!made)
        return false;
    IPtr<FUnknown> unknown = owned(made);
    controller = FUnknownPtr<Vst::IEditController>(unknown);
    if (!controller || controller->initialize(nullptr) != kResultOk)
        return false;
    // Edits in the editor come back to this object's beginEdit, performEdit and endEdit.
    controller->setComponentHandler(this);
    return true;
}

Lv2Ui::~Lv2Ui()
{
    // The view leaves before its window closes, and the handler is unset before the controller
    // terminates.
    detach();
    ownWindow.close();
    if (controller) {
        controller->setComponentHandler(nullptr);
        controller->terminate();
    }
}

bool Lv2Ui::attach(uint32_t window)
{
    // A second attach while attached succeeds without doing anything.
    if (attached)
        return true;
    // The view is made once and reused by later attaches.
    if (!view)
        view = owned(controller->createView(Vst::ViewType::kEditor));
    // Only X11 window embedding is accepted.
    if (!view || view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue)
        return false;
    view->setFrame(this);
    // The host's scale goes to the view before it is attached.
    if (scaleFactor > 0.0)
        if (FUnknownPtr<IPlugViewContentScaleSupport> scaling{view})
            scaling->setContentScaleFactor(static_cast<float>(scaleFactor));
    if (view->attached(reinterpret_cast<void*>(static_cast<uintptr_t>(window)), kPlatformTypeX11EmbedWindowID)
        != kResultOk) {
        // On failure the view is dropped and the run loop cleared, so the next attach starts
        // afresh.
        view->setFrame(nullptr);
        view = nullptr;
        runLoop.clear();
        return false;
    }
    attached = true;
    ViewRect size;
    // Once attached, the host learns the view's size if it offered resizing.
    if (resize && view->getSize(&size) == kResultOk)
        resize->ui_resize(resize->handle, size.getWidth(), size.getHeight());
    return true;
}

void Lv2Ui::detach()
{
    if (!view)
        return;
    // removed is sent only to a view that was attached.
    if (attached)
        view->removed();
    attached = false;
    view->setFrame(nullptr);
    view = nullptr;
    runLoop.clear();
}

int Lv2Ui::idle()
{
    // A close request from the own window only hides it, and the 1 tells the host the UI closed.
    if (ownWindow.isOpen() && ownWindow.closeRequested()) {
        hide();
        return 1;
    }
    // The run loop is driven only while a view is attached.
    if (attached)
        runLoop.idle();
    return 0;
}

bool Lv2Ui::openOwnWindow()
{
    if (!view)
        view = owned(controller->createView(Vst::ViewType::kEditor));
    ViewRect size(0, 0, 710, 256);
    // The view's getSize must succeed, and its result sizes the window.
    if (!view || view->getSize(&size) != kResultOk)
        return false;
    if (!ownWindow.open("Trumblex44", static_cast<uint16_t>(size.getWidth()), static_cast<uint16_t>(size.getHeight())))
        return false;
    if (!attach(ownWindow.id())) {
        // A window the view could not attach to is closed again.
        ownWindow.close();
        return false;
    }
    return true;
}

int Lv2Ui::show()
{
    // In the host's own window it is always shown.
    if (parent)
        return 0;
    // After hide the window is still open, so show only maps it; 1 reports a failed open.
    if (!ownWindow.isOpen() && !openOwnWindow())
        return 1;
    ownWindow.map();
    return 0;
}

int Lv2Ui::hide()
{
    // The host's own window stays the host's business.
    ownWindow.unmap();
    return 0;
}

// --- Host to editor -----------------------------------------------------------------

void Lv2Ui::portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    if (!buffer)
        return;
    // Format 0 with a float-sized buffer is a control value. Non-finite ones are dropped, and the
    // rest are clamped to 0..1 after normalising.
    if (port < kControlPortCount && format == 0 && size == sizeof(float)) {
        float plain = 0;
        std::memcpy(&plain, buffer, sizeof plain);
        if (!std::isfinite(plain))
            return;
        const float normalised = std::min(1.0f, std::max(0.0f, specs[port]->toNormalized(plain)));
        controller->setParamNormalized(static_cast<Vst::ParamID>(paramIds[port]), normalised);
    } else if (port == kNotify && map && format == urids.eventTransfer) {
        takeSlotContents(buffer, size);
    }
}

// --- Editor to host -----------------------------------------------------------------

int32_t Lv2Ui::portOf(Vst::ParamID id) const
{
    // Preset and Save have no port, so they give -1.
    for (uint32_t p = 0; p < kControlPortCount; ++p)
        if (paramIds[p] == static_cast<int32_t>(id))
            return static_cast<int32_t>(p);
    return -1;
}

void Lv2Ui::writePort(uint32_t port, float plain)
{
    // Format 0: a plain float value for a control port.
    write(hostController, port, sizeof(float), 0, &plain);
}

void Lv2Ui::touch(uint32_t port, bool grabbed)
{
    // Without the host's touch feature, grabs and releases go nowhere.
    if (touchFeature)
        touchFeature->touch(touchFeature->handle, port, grabbed);
}

tresult PLUGIN_API Lv2Ui::beginEdit(Vst::ParamID id)
{
    const int32_t port = portOf(id);
    if (port >= 0)
        touch(static_cast<uint32_t>(port), true);
    return kResultOk;
}

tresult PLUGIN_API Lv2Ui::performEdit(Vst::ParamID id, Vst::ParamValue valueNormalized)
{
    // A non-finite edit is refused with kInvalidArgument; a finite one is clamped to 0..1.
    if (!std::isfinite(valueNormalized))
        return kInvalidArgument;
    const float normalised = static_cast<float>(std::min(1.0, std::max(0.0, valueNormalized)));
    const int32_t port = portOf(id);
    if (port >= 0) {
        // A port edit goes to the host as a plain value, and the host's answer comes back through
        // portEvent.
        writePort(static_cast<uint32_t>(port), specs[port]->toPlain(normalised));
    } else if (static_cast<int32_t>(id) == saveId) {
        // Save arms at 0.5 or above; it is held here, not sent to the DSP.
        saveArmed = normalised >= 0.5f;
    } else if (static_cast<int32_t>(id) == presetId) {
        const CParamSpec* preset = get_param_spec(presetId);
        // The slot number is the rounded plain Preset value; without a Preset record it is 0.
        const auto slot = static_cast<int32_t>(std::lround(preset ? preset->toPlain(normalised) : 0.0f));
        if (saveArmed) {
            // Save is a one-shot, as on the other faces.
            saveArmed = false;
            // The controller's Save goes back to 0, so the editor shows it unarmed.
            controller->setParamNormalized(static_cast<Vst::ParamID>(saveId), 0.0);
            storeSlot(slot);
        } else {
            loadSlot(slot);
        }
    }
    return kResultOk;
}

tresult PLUGIN_API Lv2Ui::endEdit(Vst::ParamID id)
{
    const int32_t port = portOf(id);
    if (port >= 0)
        touch(static_cast<uint32_t>(port), false);
    return kResultOk;
}

tresult PLUGIN_API Lv2Ui::restartComponent(int32 /*flags*/)
{
    // Restart requests from the controller are accepted and ignored.
    return kResultOk;
}

tresult PLUGIN_API Lv2Ui::resizeView(IPlugView* resized, ViewRect* newSize)
{
    // Only this UI's own view may resize.
    if (!resized || !newSize || resized != view)
        return kInvalidArgument;
    if (resize)
        resize->ui_resize(resize->handle, newSize->getWidth(), newSize->getHeight());
    // The own window follows the new size, then the view is told its new size.
    ownWindow.resize(static_cast<uint16_t>(newSize->getWidth()), static_cast<uint16_t>(newSize->getHeight()));
    resized->onSize(newSize);
    return kResultTrue;
}

tresult PLUGIN_API Lv2Ui::queryInterface(const TUID _iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    // Each match returns the matching interface of this object; FUnknown is served as
    // IComponentHandler.
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, Vst::IComponentHandler)
    QUERY_INTERFACE(_iid, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
    QUERY_INTERFACE(_iid, obj, IPlugFrame::iid, IPlugFrame)
    if (FUnknownPrivate::iidEqual(_iid, Linux::IRunLoop::iid)) {
        *obj = static_cast<Linux::IRunLoop*>(&runLoop);
        // The run loop member answers for IRunLoop.
        return kResultOk;
    }
    *obj = nullptr;
    // Any other interface clears obj and reports kNoInterface.
    return kNoInterface;
}

} // namespace trumblex44_lv2
