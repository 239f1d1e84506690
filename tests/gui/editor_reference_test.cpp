// The editor's window against reference pictures committed with the tests:
// the default state and preset slot 4 loaded by the processor.
#include <sys/stat.h>

#include "gui_fixture.h"
#include "host_link.h"
#include "picture_check.h"
#include "reference_picture.h"

using namespace Steinberg;
using gui_test::EditorTest;

using gui_test::expectLikeReference;
using gui_test::referencePath;

namespace {

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace

TEST_F(EditorTest, DefaultEditorLooksLikeItsReference)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    expectLikeReference(host, view, "editor-default.png");
    closeEditor(view);
}

TEST_F(EditorTest, EditorAfterLoadingPreset4LooksLikeItsReference)
{
    gui_test::HostLink link(host);
    ASSERT_TRUE(link.started());
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(link.automate({{6, 1.0}}).size(), 7u);
    host.loop()->runFor(std::chrono::milliseconds(400));
    expectLikeReference(host, view, "editor-preset4.png");
    closeEditor(view);
}

TEST(EditorReference, ComparisonCatchesAMovedOrMissingControlButNotItself)
{
    const std::string path = referencePath("editor-default.png");
    ASSERT_TRUE(exists(path));
    cairo_surface_t* reference = cairo_image_surface_create_from_png(path.c_str());
    ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS);
    EXPECT_TRUE(gui_test::looksTheSame(gui_test::comparePictures(reference, reference)));

    constexpr uint32_t kPanel = 0xDBDBDB;
    struct Change {
        const char* what;
        int left, top, right, bottom, dx;
    };
    // Rectangles from the editor's layout; dx 0 erases the control.
    const Change changes[] = {
        {"Volume group moved 3 pixels", 187, 122, 268, 229, 3},
        {"Res N group moved 2 pixels", 450, 97, 556, 229, 2},
        {"preset panel moved 3 pixels", 543, 58, 670, 96, 3},
        {"Volume knob missing", 190, 142, 262, 214, 0},
        {"save button missing", 642, 58, 667, 83, 0},
        {"preset row missing", 546, 61, 640, 80, 0},
        {"info button missing", 676, 10, 700, 34, 0},
        {"model menu missing", 39, 61, 209, 86, 0},
        {"logo missing", 309, 15, 413, 57, 0},
    };
    for (const Change& c : changes) {
        cairo_surface_t* changed = gui_test::copyPicture(reference);
        if (c.dx == 0)
            gui_test::fillRegion(changed, c.left, c.top, c.right, c.bottom, kPanel);
        else
            gui_test::shiftRegion(changed, c.left, c.top, c.right, c.bottom, c.dx, kPanel);
        const gui_test::PictureDifference d = gui_test::comparePictures(changed, reference);
        EXPECT_FALSE(gui_test::looksTheSame(d)) << c.what << ": " << gui_test::describe(d);
        cairo_surface_destroy(changed);
    }
    cairo_surface_destroy(reference);
}
