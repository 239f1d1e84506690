// The model menu, the info menu and the preset panel.
#include <string>
#include <vector>

#include "editor/controls/my_info_menu.h"
#include "editor/controls/preset_panel.h"
#include "editor/my_model_menu_unit.h"
#include "editor_fixture.h"

using namespace VSTGUI;
using editor_test::EditorUnitTest;

namespace {

class Recorder : public IControlListener {
public:
    void valueChanged(CControl* c) override { log.push_back("value " + std::to_string(c->getValue())); }
    void controlBeginEdit(CControl*) override { log.push_back("begin"); }
    void controlEndEdit(CControl*) override { log.push_back("end"); }
    std::vector<std::string> log;
};

} // namespace

TEST_F(EditorUnitTest, ModelMenuShowsTheModelOfTheParameterAndSnapsToItsGrid)
{
    auto* unit = new CMyModelMenuUnit(CPoint(124, 61), record("Model1", 0.f), editor, bitmap("editKlickBackground"),
                                      bitmap("editKlickHighLightBackground"));
    frame->addView(unit);
    EXPECT_EQ(unit->getViewSize(), CRect(39, 61, 209, 102));
    MYMENU::CMyOptionMenu* menu = unit->getMenu();
    EXPECT_EQ(menu->getViewSize(), CRect(0, 0, 170, 25));
    ASSERT_EQ(menu->getNbEntries(), 5);
    EXPECT_EQ(menu->getEntry(4)->getTitle(), "Pixel Dancer");
    EXPECT_EQ(menu->getDisplayText(), "Rirer Odo");
    auto* label = dynamic_cast<CTextLabel*>(unit->getView(1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getText(), "Mode");
    EXPECT_EQ(label->getViewSize(), CRect(50, 26, 120, 41));

    struct Case { float automation; int entry; float value; };
    const Case cases[] = {{0.5f, 2, 0.5f}, {0.6f, 2, 0.5f}, {1.f, 4, 1.f}, {0.f, 0, 0.f}, {0.13f, 1, 0.25f}};
    for (const Case& k : cases) {
        controller->setParamNormalized(8, k.automation);
        EXPECT_EQ(menu->getCurrentIndex(), k.entry) << k.automation;
        EXPECT_FLOAT_EQ(menu->getValue(), k.value) << k.automation;
    }

    menu->selectEntry(3);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(8), 0.75) << "picked through the editor's valueChanged";
    EXPECT_EQ(menu->getDisplayText(), "Cosmic Defect");
}

TEST_F(EditorUnitTest, InfoMenuCutsLongLinksAndIgnoresOtherEntries)
{
    const std::string longLink = "mailto:someone.with.a.long.name@example.invalid";
    auto* info = new MYMENU::CMyInfoMenu(CRect(676, 10, 700, 34), editor, longLink.c_str(), 2, bitmap("ButtonInfo"),
                                         bitmap("ButtonInfoHighLight"));
    frame->addView(info);
    std::u16string stored(info->getLinkTarget());
    EXPECT_EQ(stored.size(), 39u);
    EXPECT_EQ(stored, std::u16string(longLink.begin(), longLink.begin() + 39));
    info->addEntry(" Trumblex44 version 1.0.0", 0, CMenuItem::kDisabled);
    info->addEntry("           contact us:", 1, CMenuItem::kDisabled);
    info->setValue(1.f);
    EXPECT_EQ(info->getCurrentIndex(), -1);
    EXPECT_EQ(info->getDisplayText(), "");
    EXPECT_EQ(info->getTag(), -1);
}

TEST_F(EditorUnitTest, PresetPanelGeometryForFourAndThreeSlots)
{
    struct Case { int32_t count; CRect panel, row, save, label; };
    const Case cases[] = {
        {4, CRect(546, 58, 667, 96), CRect(0, 3, 94, 22), CRect(96, 0, 121, 25), CRect(12, 23, 82, 38)},
        {3, CRect(558.5, 58, 654.5, 96), CRect(0, 3, 69, 22), CRect(71, 0, 96, 25), CRect(-0.5, 23, 69.5, 38)},
    };
    for (const Case& k : cases) {
        Recorder listener;
        const PRESET::PresetTitleStyle title{"Presets", kNormalFontSmall, kBlackCColor, kTransparentCColor,
                                             kTransparentCColor};
        const PRESET::PresetPanelMetrics metrics{6, 2, 1};
        const PRESET::PresetPanelBitmaps panelBitmaps{bitmap("BottonBackround_L"), bitmap("BottonBackround_H"),
                                                 bitmap("ButtonM")};
        CParamSpec preset = record("Preset", 0.f);
        CParamSpec save = record("Save", 0.f);
        const CParamSpec* records[2] = {&preset, &save};
        auto* panel = new PRESET::CPresetPanel(CPoint(593, 58), &metrics, k.count, &title, records, &listener,
                                               &panelBitmaps);
        EXPECT_EQ(panel->getViewSize(), k.panel) << k.count;
        EXPECT_EQ(panel->getPresetButton()->getViewSize(), k.row) << k.count;
        EXPECT_EQ(panel->getSaveButton()->getViewSize(), k.save) << k.count;
        EXPECT_EQ(panel->getView(0)->getViewSize(), k.label) << k.count;
        EXPECT_EQ(panel->getPresetButton()->getSegments().size(), static_cast<size_t>(k.count));
        panel->getPresetButton()->setSelectedSegment(1);
        EXPECT_FLOAT_EQ(panel->getPresetButton()->getValue(), 1.f / static_cast<float>(k.count - 1));
        panel->forget();
    }
}

TEST_F(EditorUnitTest, SaveModeLightsEverySegmentAndRightClickResendsTheSlot)
{
    Recorder listener;
    const PRESET::PresetTitleStyle title{"Presets", kNormalFontSmall, kBlackCColor, kTransparentCColor,
                                         kTransparentCColor};
    const PRESET::PresetPanelMetrics metrics{6, 2, 1};
    CBitmap* off = bitmap("BottonBackround_L");
    CBitmap* on = bitmap("BottonBackround_H");
    const PRESET::PresetPanelBitmaps panelBitmaps{off, on, bitmap("ButtonM")};
    CParamSpec preset = record("Preset", 1.f / 3.f);
    CParamSpec save = record("Save", 0.f);
    const CParamSpec* records[2] = {&preset, &save};
    auto* panel = new PRESET::CPresetPanel(CPoint(593, 58), &metrics, 4, &title, records, &listener, &panelBitmaps);
    frame->addView(panel);
    PRESET::CPresetButton* row = panel->getPresetButton();
    EXPECT_EQ(row->getSelectedSegment(), 1u);

    auto backgrounds = [row] {
        std::vector<CBitmap*> out;
        for (const auto& s : row->getSegments())
            out.push_back(s.background.get());
        return out;
    };
    panel->getSaveButton()->setValue(1.f);
    EXPECT_EQ(backgrounds(), std::vector<CBitmap*>(4, on));
    EXPECT_EQ(row->getSelectedSegment(), 1u);
    panel->getSaveButton()->setValue(0.f);
    EXPECT_EQ(backgrounds(), std::vector<CBitmap*>(4, off));

    // Row at (546, 61): a right click selects nothing and sends slot 2 again.
    frame->dispatchMouseDown(CPoint(546 + 70, 70), CButtonState(kRButton));
    EXPECT_EQ(row->getSelectedSegment(), 1u);
    const std::vector<std::string> expected = {"begin", "value " + std::to_string(1.f / 3.f), "end"};
    EXPECT_EQ(listener.log, expected);

    // Out-of-range values are clamped by the control.
    row->setValue(-1.f / 3.f);
    EXPECT_EQ(row->getSelectedSegment(), 0u);
    // The buttons tell their listener when they go; it must still be there.
    frame->removeView(panel);
}

TEST_F(EditorUnitTest, ValueChangedSetsTheControllerOnlyForParameterTags)
{
    CControl mix(CRect(0, 0, 10, 10), editor, 0);
    mix.setValue(0.3f);
    editor->valueChanged(&mix);
    EXPECT_NEAR(controller->getParamNormalized(0), 0.3, 1e-6);
    CControl info(CRect(0, 0, 10, 10), editor, -1);
    info.setValue(1.f);
    editor->valueChanged(&info);
    editor->beginEdit(-1);
    editor->endEdit(-1);
    EXPECT_NEAR(controller->getParamNormalized(0), 0.3, 1e-6);
}
