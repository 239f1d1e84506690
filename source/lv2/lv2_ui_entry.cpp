// The UI binary's one entry point.
#include <cstring>

#include <lv2/ui/ui.h>

#include "lv2/lv2_ui.h"
#include "lv2/lv2_uris.h"

using trumblex44_lv2::Lv2Ui;

namespace {

Lv2Ui* self(LV2UI_Handle handle)
{
    return static_cast<Lv2Ui*>(handle);
}

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUri, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features)
{
    if (!pluginUri || std::strcmp(pluginUri, trumblex44_lv2::kPluginUri) != 0)
        return nullptr;
    return Lv2Ui::create(write, controller, features, widget);
}

void cleanup(LV2UI_Handle handle)
{
    self(handle)->destroy();
}

// Nothing thrown inside may reach the host.
void portEvent(LV2UI_Handle handle, uint32_t port, uint32_t size, uint32_t format, const void* buffer)
{
    try {
        self(handle)->portEvent(port, size, format, buffer);
    } catch (...) {
    }
}

int idle(LV2UI_Handle handle)
{
    try {
        return self(handle)->idle();
    } catch (...) {
        return 0;
    }
}

int show(LV2UI_Handle handle)
{
    try {
        return self(handle)->show();
    } catch (...) {
        return 1;
    }
}

int hide(LV2UI_Handle handle)
{
    try {
        return self(handle)->hide();
    } catch (...) {
        return 1;
    }
}

const void* extensionData(const char* uri)
{
    static const LV2UI_Idle_Interface idleInterface = {idle};
    static const LV2UI_Show_Interface showInterface = {show, hide};
    if (!uri)
        return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;
    if (std::strcmp(uri, LV2_UI__showInterface) == 0)
        return &showInterface;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {trumblex44_lv2::kUiUri, instantiate, cleanup, portEvent, extensionData};

} // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index)
{
    return index == 0 ? &kDescriptor : nullptr;
}
