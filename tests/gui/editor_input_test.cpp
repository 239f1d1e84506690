// Real clicks on the editor's menus and preset panel, and host automation
// arriving at the controls.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "gui_fixture.h"

using namespace Steinberg;
using gui_test::EditorTest;

namespace {

// Checks the nested begin/begin ... end/end shape around one or more edits
// and returns the values sent.
std::vector<double> gestureValues(const std::vector<host::EditEvent>& events)
{
    std::vector<double> values;
    if (events.size() < 5)
        return values;
    EXPECT_EQ(events[0].kind, host::EditEvent::kBegin);
    EXPECT_EQ(events[1].kind, host::EditEvent::kBegin);
    EXPECT_EQ(events[events.size() - 2].kind, host::EditEvent::kEnd);
    EXPECT_EQ(events.back().kind, host::EditEvent::kEnd);
    for (size_t i = 2; i + 2 < events.size(); ++i) {
        EXPECT_EQ(events[i].kind, host::EditEvent::kPerform);
        values.push_back(events[i].value);
    }
    return values;
}

} // namespace

TEST_F(EditorTest, PickingAModelFromThePopupSetsModelOnControllerAndHost)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    // Menu (39, 61, 209, 86); its popup opens below with 18-pixel rows.
    host.click(124, 73);
    VSTGUI::IEditorInspection* inspection = host.inspect(view);
    cairo_surface_t* open = host.grabWindow(inspection->getWindowId());
    inspection->release();
    ASSERT_NE(open, nullptr);
    cairo_surface_write_to_png(open, host.artefactPath("editor-model-popup.png").c_str());
    // The open menu shows its light red bar (the popup covers the label below it).
    const auto* row = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(open) +
                                                        64 * cairo_image_surface_get_stride(open));
    EXPECT_EQ(row[50] & 0xFFFFFF, 0xFFB4B4u);
    cairo_surface_destroy(open);
    host.click(124, 86 + 1 + 3 * 18 + 9); // "Cosmic Defect"
    const std::vector<double> values = gestureValues(host.eventsFor(8));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_DOUBLE_EQ(values[0], 0.75);
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(8), 0.75);
    closeEditor(view);
}

TEST_F(EditorTest, PresetSegmentsSendTheSlotAndReclickingResendsIt)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    // Preset row (546, 61, 640, 80): four segments 23.5 pixels wide.
    host.click(546 + 2 * 23 + 12, 70);
    host.click(546 + 2 * 23 + 12, 70);
    const auto events = host.eventsFor(6);
    ASSERT_EQ(events.size(), 10u);
    std::vector<host::EditEvent> first(events.begin(), events.begin() + 5);
    std::vector<host::EditEvent> second(events.begin() + 5, events.end());
    const std::vector<double> a = gestureValues(first);
    const std::vector<double> b = gestureValues(second);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NEAR(a[0], 2.0 / 3.0, 1e-6);
    EXPECT_NEAR(b[0], 2.0 / 3.0, 1e-6) << "the selected slot is sent again";
    closeEditor(view);
}

TEST_F(EditorTest, SaveButtonTogglesSaveOnClick)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    host.click(642 + 12, 58 + 12);
    const std::vector<double> values = gestureValues(host.eventsFor(7));
    ASSERT_EQ(values.size(), 1u);
    EXPECT_DOUBLE_EQ(values[0], 1.0);
    host.click(642 + 12, 58 + 12);
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(7), 0.0);
    closeEditor(view);
}

TEST_F(EditorTest, InfoMenuThirdEntryOpensTheMailLinkOnceAndChangesNoParameter)
{
    // A stand-in xdg-open that writes down what it was given.
    char dir[] = "/tmp/trumblex44-gui-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log = std::string(dir) + "/opened";
    const std::string stub = std::string(dir) + "/xdg-open";
    {
        std::ofstream s(stub);
        s << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << log << "'\n";
    }
    chmod(stub.c_str(), 0755);
    const std::string path = std::string(dir) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    setenv("PATH", path.c_str(), 1);

    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    // The first two entries are disabled: clicking them keeps the popup open.
    host.click(688, 22);
    host.click(620, 34 + 1 + 0 * 18 + 9);
    host.click(620, 34 + 1 + 1 * 18 + 9);
    host.click(620, 34 + 1 + 2 * 18 + 9);
    const bool opened = host.loop()->runUntil([&] { return access(log.c_str(), F_OK) == 0; },
                                              std::chrono::seconds(5));
    ASSERT_TRUE(opened);
    host.loop()->runFor(std::chrono::milliseconds(200));
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "mailto:info@quillmoth-audio.com\n");

    for (const auto& e : host.handler()->events)
        EXPECT_NE(e.kind, host::EditEvent::kPerform) << "no parameter changes";
    closeEditor(view);
    std::remove(log.c_str());
    std::remove(stub.c_str());
    rmdir(dir);
}

TEST_F(EditorTest, HostAutomationMovesTheKnobWhileItsValueStaysHidden)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    auto* inspection = host.inspect(view);
    const std::string before = host.artefactPath("automation-before.png");
    const std::string after = host.artefactPath("automation-after.png");
    ASSERT_EQ(inspection->renderToPNG(before.c_str()), kResultOk);
    host.controller()->setParamNormalized(2, 0.75);
    ASSERT_EQ(inspection->renderToPNG(after.c_str()), kResultOk);
    inspection->release();

    cairo_surface_t* a = cairo_image_surface_create_from_png(before.c_str());
    cairo_surface_t* b = cairo_image_surface_create_from_png(after.c_str());
    const int stride = cairo_image_surface_get_stride(a);
    auto pixel = [stride](cairo_surface_t* s, int x, int y) {
        return reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s) + y * stride)[x];
    };
    // Only the "Volume" knob (190, 142, 262, 214) changes; its display stays hidden.
    int changedInside = 0;
    int changedOutside = 0;
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 710; ++x) {
            if (pixel(a, x, y) == pixel(b, x, y))
                continue;
            if (x >= 190 && x < 262 && y >= 142 && y < 214)
                ++changedInside;
            else
                ++changedOutside;
        }
    }
    EXPECT_GT(changedInside, 20);
    EXPECT_EQ(changedOutside, 0);
    // At 75 % of the travel (337.5 degrees) the pointer runs right of and above the centre (226, 178).
    auto reddish = [](uint32_t p) { return ((p >> 16) & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) < 0x90; };
    bool foundRed = false;
    for (int d = 10; d < 30 && !foundRed; ++d) {
        const int x = 226 + static_cast<int>(d * 0.9239);
        const int y = 178 - static_cast<int>(d * 0.3827);
        for (int dy = -1; dy <= 1 && !foundRed; ++dy)
            for (int dx = -1; dx <= 1 && !foundRed; ++dx)
                foundRed = reddish(pixel(b, x + dx, y + dy));
    }
    EXPECT_TRUE(foundRed);
    closeEditor(view);

    // An editor opened after the automation starts with the knob where it was left.
    IPlugView* reopened = openEditor();
    ASSERT_NE(reopened, nullptr);
    inspection = host.inspect(reopened);
    const std::string fresh = host.artefactPath("automation-reopened.png");
    ASSERT_EQ(inspection->renderToPNG(fresh.c_str()), kResultOk);
    inspection->release();
    cairo_surface_t* c = cairo_image_surface_create_from_png(fresh.c_str());
    int differences = 0;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 710; ++x)
            differences += pixel(b, x, y) != pixel(c, x, y);
    EXPECT_EQ(differences, 0);
    cairo_surface_destroy(a);
    cairo_surface_destroy(b);
    cairo_surface_destroy(c);
    closeEditor(reopened);
}
