// The model menu and the preset panel end to end: host automation, real
// clicks, and the processor's preset load and store passed back through the
// controller as a host does.
#include <string>
#include <map>

#include "control_list.h"
#include "gui_fixture.h"
#include "host_link.h"
#include "picture_check.h"

using namespace Steinberg;
using gui_test::EditorTest;
using gui_test::ParamPoint;

namespace {

const char* const kModelMenu = "VSTGUI::MYMENU::CMyOptionMenu";
const char* const kPresetRow = "VSTGUI::PRESET::CPresetButton";
const char* const kSaveButton = "VSTGUI::PRESET::CSaveButton";

// Preset row (546, 61, 640, 80): 23.5-pixel segments, 19-pixel bitmaps with the dot in the middle.
int segmentDotX(int segment) { return 546 + static_cast<int>(23.5 * segment) + 9; }
constexpr int kSegmentDotY = 61 + 9;
// The model menu (39, 61, 209, 86) and its popup rows of 18 pixels below it.
constexpr int kMenuX = 124;
constexpr int kMenuY = 73;
int modelEntryY(int entry) { return 86 + 1 + entry * 18 + 9; }

// Which segments show the red dot in the editor's window.
std::vector<bool> redSegments(gui_test::GuiHost& host, IPlugView* view)
{
    VSTGUI::IEditorInspection* inspection = host.inspect(view);
    cairo_surface_t* shot = host.grabWindow(inspection->getWindowId());
    inspection->release();
    std::vector<bool> red;
    if (!shot)
        return red;
    for (int i = 0; i < 4; ++i) {
        const uint32_t p = gui_test::pixelAt(shot, segmentDotX(i), kSegmentDotY);
        EXPECT_TRUE(gui_test::isRedDot(p) || gui_test::isBlackDot(p)) << "segment " << i << " pixel " << std::hex << p;
        red.push_back(gui_test::isRedDot(p));
    }
    cairo_surface_destroy(shot);
    return red;
}

int performCount(const gui_test::GuiHost& host)
{
    int n = 0;
    for (const auto& e : host.handler()->events)
        n += e.kind == host::EditEvent::kPerform;
    return n;
}

} // namespace

TEST_F(EditorTest, ModelAutomationSelectsAndShowsTheEntryOfThePlainValue)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    struct Case {
        double automated;
        double shownValue;
        const char* title;
    };
    const Case cases[] = {
        {0.5, 0.5, "Cosmic Interference"}, {0.6, 0.5, "Cosmic Interference"}, {0.0, 0.0, "Rirer Odo"},
        {0.3, 0.25, "Rusty Tin"},          {0.75, 0.75, "Cosmic Defect"},     {1.0, 1.0, "Pixel Dancer"},
        {0.45, 0.5, "Cosmic Interference"},
    };
    VSTGUI::IEditorInspection* inspection = host.inspect(view);
    std::map<std::string, std::string> menuPictures;
    for (const Case& c : cases) {
        host.controller()->setParamNormalized(8, c.automated);
        const auto controls = gui_test::listControls(host, view);
        const gui_test::ControlLine* menu = gui_test::findControl(controls, kModelMenu, 8);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->text, c.title) << c.automated;
        EXPECT_NEAR(menu->value, c.shownValue, 1e-6) << c.automated;

        // The drawn bar carries the title: equal titles draw equal bars, others differ.
        const std::string path = host.artefactPath("model-automation.png");
        ASSERT_EQ(inspection->renderToPNG(path.c_str()), kResultOk);
        cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
        std::string bar;
        for (int y = 61; y < 86; ++y)
            for (int x = 39; x < 209; ++x)
                bar += std::to_string(gui_test::pixelAt(s, x, y)) + ",";
        cairo_surface_destroy(s);
        auto known = menuPictures.find(c.title);
        if (known != menuPictures.end()) {
            EXPECT_EQ(known->second, bar) << c.title;
        }
        for (const auto& other : menuPictures) {
            if (other.first != c.title) {
                EXPECT_NE(other.second, bar) << c.title << " drawn like " << other.first;
            }
        }
        menuPictures[c.title] = bar;
    }
    inspection->release();
    EXPECT_EQ(menuPictures.size(), 5u);
    EXPECT_EQ(performCount(host), 0) << "automation is not sent back to the host";
    closeEditor(view);
}

TEST_F(EditorTest, PickingEachModelSendsItsValueAndShowsItsTitle)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    const char* const titles[] = {"Rirer Odo", "Rusty Tin", "Cosmic Interference", "Cosmic Defect", "Pixel Dancer"};
    // From the bottom up, so every pick changes the model (it starts at "Rirer Odo").
    for (int entry = 4; entry >= 0; --entry) {
        host.handler()->events.clear();
        host.click(kMenuX, kMenuY);
        host.click(kMenuX, modelEntryY(entry));
        const double expected = entry / 4.0;
        const auto events = host.eventsFor(8);
        ASSERT_EQ(events.size(), 5u) << titles[entry];
        EXPECT_EQ(events[0].kind, host::EditEvent::kBegin);
        EXPECT_EQ(events[1].kind, host::EditEvent::kBegin);
        EXPECT_EQ(events[2].kind, host::EditEvent::kPerform);
        EXPECT_DOUBLE_EQ(events[2].value, expected) << titles[entry];
        EXPECT_EQ(events[3].kind, host::EditEvent::kEnd);
        EXPECT_EQ(events[4].kind, host::EditEvent::kEnd);
        EXPECT_EQ(performCount(host), 1) << "only the model changes";
        EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(8), expected);
        const auto controls = gui_test::listControls(host, view);
        const gui_test::ControlLine* menu = gui_test::findControl(controls, kModelMenu, 8);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->text, titles[entry]);
    }
    closeEditor(view);
}

TEST_F(EditorTest, ProcessorPresetLoadPassedBackByTheHostMovesEveryControl)
{
    gui_test::HostLink link(host);
    ASSERT_TRUE(link.started());
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(redSegments(host, view), (std::vector<bool>{true, false, false, false}));

    const std::vector<ParamPoint> reported = link.automate({{6, 1.0}});
    // Past the editor's 300 ms idle, which delivers deferred updates.
    host.loop()->runFor(std::chrono::milliseconds(400));

    // Slot 4: every presetable parameter, and nothing for "Preset" and "Save".
    const std::map<Vst::ParamID, double> slot4 = {{0, 1.0},      {1, 0.55},     {2, 0.5}, {3, 1.0},
                                                  {4, 0.845940}, {5, 0.784061}, {8, 1.0}};
    ASSERT_EQ(reported.size(), slot4.size());
    for (const ParamPoint& p : reported) {
        ASSERT_EQ(slot4.count(p.first), 1u) << p.first;
        EXPECT_NEAR(p.second, slot4.at(p.first), 1e-5) << p.first;
        EXPECT_NEAR(host.controller()->getParamNormalized(p.first), p.second, 1e-12) << p.first;
    }

    const auto controls = gui_test::listControls(host, view);
    // The six knobs at the loaded values; their hidden displays follow with the plain values.
    const std::map<Vst::ParamID, std::string> shown = {{0, "1.00"},    {1, "2.00"},    {2, "0.00"},
                                                       {3, "1000.00"}, {4, "345.00"}, {5, "225.00"}};
    for (Vst::ParamID id = 0; id <= 5; ++id) {
        const gui_test::ControlLine* knob = gui_test::findControl(controls, "VSTGUI::MyKnob", static_cast<int>(id));
        ASSERT_NE(knob, nullptr) << id;
        EXPECT_NEAR(knob->value, slot4.at(id), 1e-6) << id;
        const gui_test::ControlLine* display = gui_test::knobDisplay(controls, static_cast<int>(id));
        ASSERT_NE(display, nullptr) << id;
        EXPECT_EQ(display->text, shown.at(id)) << id;
    }
    const gui_test::ControlLine* menu = gui_test::findControl(controls, kModelMenu, 8);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text, "Pixel Dancer");
    const gui_test::ControlLine* row = gui_test::findControl(controls, kPresetRow, 6);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text, "segment 3");
    const gui_test::ControlLine* save = gui_test::findControl(controls, kSaveButton, 7);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->value, 0.0);
    EXPECT_EQ(redSegments(host, view), (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(performCount(host), 0) << "the loaded values are not sent back to the host";
    closeEditor(view);
}

TEST_F(EditorTest, SaveButtonLightsEverySegmentWhileItIsOn)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    host.click(546 + 23 + 12, 70); // slot 2
    EXPECT_EQ(redSegments(host, view), (std::vector<bool>{false, true, false, false}));
    host.click(642 + 12, 58 + 12);
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(7), 1.0);
    EXPECT_EQ(redSegments(host, view), (std::vector<bool>{true, true, true, true}));
    host.click(642 + 12, 58 + 12);
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(7), 0.0);
    EXPECT_EQ(redSegments(host, view), (std::vector<bool>{false, true, false, false}));
    // The host switching "Save" shows the same.
    host.controller()->setParamNormalized(7, 1.0);
    host.loop()->runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(redSegments(host, view), (std::vector<bool>{true, true, true, true}));
    host.controller()->setParamNormalized(7, 0.0);
    host.loop()->runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(redSegments(host, view), (std::vector<bool>{false, true, false, false}));
    closeEditor(view);
}

TEST_F(EditorTest, StoringIntoASlotTurnsSaveOffThroughTheProcessorAndTheSlotLoadsBack)
{
    gui_test::HostLink link(host);
    ASSERT_TRUE(link.started());
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    // Change "Mix" from the host, arm "Save" and click slot 3.
    link.automate({{0, 0.25}});
    host.click(642 + 12, 58 + 12);
    EXPECT_TRUE(link.forwardEdits().empty());
    EXPECT_EQ(redSegments(host, view), (std::vector<bool>{true, true, true, true}));
    host.click(546 + 2 * 23 + 12, 70);
    const std::vector<ParamPoint> answer = link.forwardEdits();
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].first, 7u);
    EXPECT_EQ(answer[0].second, 0.0);
    host.loop()->runFor(std::chrono::milliseconds(100));
    EXPECT_EQ(redSegments(host, view), (std::vector<bool>{false, false, true, false}));
    auto controls = gui_test::listControls(host, view);
    ASSERT_NE(gui_test::findControl(controls, kSaveButton, 7), nullptr);
    EXPECT_EQ(gui_test::findControl(controls, kSaveButton, 7)->value, 0.0);

    // Slot 1 brings "Mix" back to 0.8; clicking slot 3 again loads the stored 0.25.
    host.click(546 + 12, 70);
    link.forwardEdits();
    host.loop()->runFor(std::chrono::milliseconds(100));
    controls = gui_test::listControls(host, view);
    EXPECT_NEAR(gui_test::findControl(controls, "VSTGUI::MyKnob", 0)->value, 0.8, 1e-3);
    host.click(546 + 2 * 23 + 12, 70);
    link.forwardEdits();
    host.loop()->runFor(std::chrono::milliseconds(100));
    controls = gui_test::listControls(host, view);
    EXPECT_NEAR(gui_test::findControl(controls, "VSTGUI::MyKnob", 0)->value, 0.25, 1e-3);
    EXPECT_EQ(gui_test::findControl(controls, kPresetRow, 6)->text, "segment 2");
    closeEditor(view);
}

// Nothing processes (no processor at all, as a host with a stopped transport):
// a click on a slot shows the slot's values at once, and a click on the
// selected slot loads it again by sending its values as edits.
TEST_F(EditorTest, ASlotClickedWhileNothingProcessesShowsAtOnce)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    const std::map<Vst::ParamID, double> slot3 = {{0, 0.75},     {1, 0.5},      {2, 0.5}, {3, 0.62502},
                                                  {4, 0.557366}, {5, 0.492374}, {8, 0.75}};
    auto expectSlot3 = [&](const char* when) {
        SCOPED_TRACE(when);
        const auto controls = gui_test::listControls(host, view);
        for (const auto& entry : slot3) {
            EXPECT_NEAR(host.controller()->getParamNormalized(entry.first), entry.second, 1e-5) << entry.first;
            if (entry.first == 8)
                continue;
            const gui_test::ControlLine* knob =
                gui_test::findControl(controls, "VSTGUI::MyKnob", static_cast<int>(entry.first));
            ASSERT_NE(knob, nullptr) << entry.first;
            EXPECT_NEAR(knob->value, entry.second, 1e-5) << entry.first;
        }
        ASSERT_NE(gui_test::findControl(controls, kModelMenu, 8), nullptr);
        EXPECT_EQ(gui_test::findControl(controls, kModelMenu, 8)->text, "Cosmic Defect");
        EXPECT_EQ(gui_test::findControl(controls, kPresetRow, 6)->text, "segment 2");
    };

    host.click(546 + 2 * 23 + 12, 70);
    expectSlot3("loaded");
    EXPECT_EQ(redSegments(host, view), (std::vector<bool>{false, false, true, false}));
    EXPECT_EQ(performCount(host), 1) << "only Preset goes out: the processor loads the slot itself";

    // The host moves Mix; the selected slot clicked again comes back whole,
    // and the host hears every value of it as an edit.
    host.controller()->setParamNormalized(0, 0.25);
    host.handler()->events.clear();
    host.click(546 + 2 * 23 + 12, 70);
    expectSlot3("loaded again");
    std::map<Vst::ParamID, double> sent;
    for (const host::EditEvent& e : host.handler()->events)
        if (e.kind == host::EditEvent::kPerform && e.id != 6)
            sent[e.id] = e.value;
    EXPECT_EQ(sent.size(), slot3.size());
    for (const auto& entry : sent)
        EXPECT_NEAR(entry.second, slot3.at(entry.first), 1e-5) << entry.first;

    // Save armed, then a click on the selected slot stores into it: Save goes
    // off and a later load of the slot gives the stored Mix.
    host.controller()->setParamNormalized(0, 0.25);
    host.click(642 + 12, 58 + 12);
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(7), 1.0);
    host.click(546 + 2 * 23 + 12, 70);
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(7), 0.0);
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(0), 0.25) << "a store loads nothing";
    host.click(546 + 12, 70);
    EXPECT_NEAR(host.controller()->getParamNormalized(0), 0.8, 1e-6);
    host.click(546 + 2 * 23 + 12, 70);
    EXPECT_NEAR(host.controller()->getParamNormalized(0), 0.25, 1e-6);
    closeEditor(view);
}
