/*
 * Provides the editor, which builds its whole view tree in code in open(). It loads the bitmaps,
 * copies each parameter record with the controller's current value, creates the units at fixed
 * positions and adds them to a new frame. The knob bitmaps are exposed only during open() and are
 * released at its end. A timer tick keeps a host-note label in step with what the host context
 * reports. Control edits go to the controller; the preset control is instead handed to the
 * controller's preset handler.
 */
#include "editor/my_vst3_editor.h"

#include "editor/controls/my_info_menu.h"
#include "editor/controls/open_link.h"
#include "editor/controls/preset_panel.h"
#include "editor/my_mixer_unit.h"
#include "editor/my_model_menu_unit.h"
#include "editor/my_spectral_unit.h"
#include "params/param_spec.h"
#include "plugin/plug_controller.h"
#include "plugin/vendor.h"
#include "sdk/host_note.h"
#include "shell/registry.h"

namespace VSTGUI {

using namespace Steinberg;

namespace {
constexpr CColor kPanelGrey(219, 219, 219, 255);

// The order must match BitmapIndex, which indexes the loaded bitmaps.
const char* const kBitmapNames[11] = {
    "KnobBackground",       "KnobBackground_middle",        "KnobBackground_small", "BottonBackround_L",
    "BottonBackround_H",    "editKlickBackground",          "editKlickHighLightBackground",
    "ButtonInfo",           "ButtonInfoHighLight",          "ButtonM",              "logo",
};
enum BitmapIndex { kBig, kMiddle, kSmall, kPresetOff, kPresetOn, kMenu, kMenuOpen, kInfo, kInfoOpen, kSave, kLogo };
} // namespace

CMyVST3Editor::CMyVST3Editor(HelloWorld::PlugController* c, UTF8StringPtr tmpl, UTF8StringPtr xml)
    : VST3Editor(c, tmpl, xml), controller(c)
{
    setUnscaledSize(kWidth, kHeight);
}

CMyVST3Editor::~CMyVST3Editor() = default;

std::recursive_mutex& CMyVST3Editor::editLock() { return controller->editLock(); }

bool CMyVST3Editor::open(void* parent, const PlatformType& type)
{
    // A second open() while a frame exists is refused.
    if (frame)
        return false;
    bindToCallingThread();
    controller->setKnobMode(Vst::kLinearMode);

    // Every bitmap is released at the end of open(), so any view that keeps one must hold its own
    // reference by then.
    CBitmap* bitmaps[11];
    for (int i = 0; i < 11; ++i)
        bitmaps[i] = new CBitmap(CResourceDescription(kBitmapNames[i]));
    knobBitmapBig = bitmaps[kBig];
    knobBitmapMiddle = bitmaps[kMiddle];
    knobBitmapSmall = bitmaps[kSmall];

    const CCoord w = getUnscaledWidth();
    const CCoord h = getUnscaledHeight();
    auto* newFrame = new CFrame(CRect(0, 0, w, h), this);
    frame = newFrame;
    newFrame->setBackgroundColor(kPanelGrey);

    // Copies of the parameter records carrying the parameter's value now.
    auto record = [this](const char* shortId, CParamSpec& out) {
        const CParamSpec* r = find_param_spec(shortId);
        if (!r)
            return false;
        out = *r;
        out.currentValue = static_cast<float>(controller->getParamNormalized(static_cast<Vst::ParamID>(r->paramId)));
        return true;
    };
    // Blank defaults leave each local valid even when its lookup fails.
    const CParamSpec blank(0.f, 1.f, 0.f, nullptr, 0, "", "", "", false);
    CParamSpec model = blank, gainIn = blank, gainOut = blank, bal = blank, att = blank, rel = blank, freq = blank,
               preset = blank, save = blank;

    CView* modelUnit = nullptr;
    if (record("Model1", model))
        modelUnit = new CMyModelMenuUnit(CPoint(124, 61), model, this, bitmaps[kMenu], bitmaps[kMenuOpen]);

    CView* mixerUnit = nullptr;
    // The lookups short-circuit, so after one misses the later records stay blank and the unit is
    // skipped.
    if (record("GainIn1", gainIn) && record("GainOut1", gainOut) && record("Bal1", bal)) {
        // The order follows the mixer unit's expected "Bal1", "GainIn1", "GainOut1".
        const CParamSpec* records[3] = {&bal, &gainIn, &gainOut};
        mixerUnit = new MyMixerUnit(CPoint(144, 122), records, this, nullptr);
    }

    CView* spectralUnit = nullptr;
    if (record("Att1", att) && record("Rel1", rel) && record("Freq1", freq)) {
        const CParamSpec* records[3] = {&att, &rel, &freq};
        spectralUnit = new MySpectralUnit(CPoint(482, 60), records, this, nullptr);
    }

    CView* presetPanel = nullptr;
    if (record("Preset", preset) && record("Save", save)) {
        const PRESET::PresetTitleStyle title{"Presets", kNormalFontSmall, kBlackCColor, kTransparentCColor,
                                             kTransparentCColor};
        const PRESET::PresetPanelMetrics metrics{6, 2, 1};
        const PRESET::PresetPanelBitmaps panelBitmaps{bitmaps[kPresetOff], bitmaps[kPresetOn], bitmaps[kSave]};
        const CParamSpec* records[2] = {&preset, &save};
        presetPanel = new PRESET::CPresetPanel(CPoint(593, 58), &metrics, get_preset_slot_count(), &title, records,
                                               this, &panelBitmaps);
    }

    const CCoord infoWidth = bitmaps[kInfo]->getWidth();
    // The info button sits 10 px from the right and top edges. With a 30 px bitmap in the 710 px
    // frame, its left edge is at 670.
    const CCoord infoLeft = w - infoWidth - 10;
    auto* info = new MYMENU::CMyInfoMenu(CRect(infoLeft, 10, infoLeft + infoWidth, 10 + bitmaps[kInfo]->getHeight()),
                                         this, HelloWorld::kVendorMailLink, 2, bitmaps[kInfo], bitmaps[kInfoOpen]);
    info->addEntry((std::string(" Trumblex44 version ") + get_version()).c_str(), 0, CMenuItem::kDisabled);
    info->addEntry("           contact us:", 1, CMenuItem::kDisabled);
    const std::string contactEntry = std::string(" ") + HelloWorld::kVendorEmail;
    info->addEntry(contactEntry.c_str(), 2, CMenuItem::kNoFlags);

    const CRect logoRect(309, 15, 309 + bitmaps[kLogo]->getWidth(), 15 + bitmaps[kLogo]->getHeight());
    auto* logoBox = new CViewContainer(logoRect);
    logoBox->setBackground(bitmaps[kLogo]);
    // A grey container with the same rect goes under the logo, because it is added before it.
    auto* backingBox = new CViewContainer(logoRect);
    backingBox->setBackgroundColor(kPanelGrey);

    // Views are added in this order, so later ones draw over earlier ones. Units that were not
    // built are null and are skipped.
    for (CView* view : {static_cast<CView*>(backingBox), static_cast<CView*>(logoBox), mixerUnit, spectralUnit,
                        static_cast<CView*>(info), presetPanel, modelUnit}) {
        if (!view)
            continue;
        newFrame->addView(view);
        view->setDirty(true);
    }

    for (CBitmap* b : bitmaps)
        b->forget();
    // Cleared so the getters return null once open() has finished.
    knobBitmapBig = knobBitmapMiddle = knobBitmapSmall = nullptr;

    // Dropped before the first call so that a label from an earlier frame is never reused.
    hostNote = nullptr;
    showHostNote();

    startUpdateTimer();
    const bool opened = newFrame->open(parent, type);
    newFrame->setDirty(true);
    controller->setDirty(true);
    return opened;
}

void CMyVST3Editor::onUpdateTimer()
{
    VST3Editor::onUpdateTimer();
    reapLinkChildren();
    showHostNote();
}

void CMyVST3Editor::showHostNote()
{
    if (!frame)
        return;
    char text[128] = {};
    Steinberg::FUnknownPtr<Steinberg::Vst::IHostNote> source(controller->getHostContext());
    // A note shows only if the host context offers IHostNote, answers kResultOk and gives
    // non-empty text. Otherwise any existing label is just hidden.
    const bool any = source && source->getNote(text, sizeof text) == kResultOk && text[0];
    if (!any) {
        if (hostNote)
            hostNote->setVisible(false);
        return;
    }
    if (!hostNote) {
        // Created once per open, in an 18 px strip near the bottom-left.
        hostNote = new CTextLabel(CRect(10, kHeight - 24, 300, kHeight - 6), nullptr, nullptr, kNoFrame);
        hostNote->setBackColor(kPanelGrey);
        hostNote->setFontColor(CColor(170, 0, 0, 255));
        hostNote->setFont(kNormalFontSmall);
        hostNote->setHoriAlign(kLeftText);
        frame->addView(hostNote);
    }
    // Skips setText when the text is unchanged, so a tick that changes nothing does not reset the
    // label.
    if (hostNote->getText() != text)
        hostNote->setText(text);
    hostNote->setVisible(true);
}

void CMyVST3Editor::close()
{
    reapLinkChildren();
    hostNote = nullptr;
    // frame is cleared before the frame closes, so showHostNote returns early from then on.
    if (CFrame* f = frame) {
        frame = nullptr;
        f->close();
    }
    closeFrame();
}

void CMyVST3Editor::beginEdit(int32_t index) { controller->beginEdit(static_cast<Vst::ParamID>(index)); }

void CMyVST3Editor::endEdit(int32_t index) { controller->endEdit(static_cast<Vst::ParamID>(index)); }

void CMyVST3Editor::valueChanged(CControl* control)
{
    const int32_t tag = control->getTag();
    const Vst::ParamValue v = control->getValue();
    // The preset control bypasses the normal parameter edit.
    if (tag == get_preset_param_id()) {
        controller->presetClicked(v);
        return;
    }
    auto* ec = static_cast<Vst::IEditController*>(controller);
    // performEdit is sent only when the controller accepted the new normalized value.
    if (ec->setParamNormalized(static_cast<Vst::ParamID>(tag), v) == kResultOk)
        controller->performEdit(static_cast<Vst::ParamID>(tag), v);
}

} // namespace VSTGUI
