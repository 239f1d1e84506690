// The trumblex44-editor tool, run as a user would.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace {

int runTool(std::vector<std::string> args)
{
    args.insert(args.begin(), TRUMBLEX44_EDITOR_TOOL);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, TRUMBLEX44_EDITOR_TOOL, nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(EditorTool, SnapshotWritesTheEditorPictureAndBadInputIsRefused)
{
    mkdir(TRUMBLEX44_GUI_ARTEFACTS, 0755);
    const std::string out = std::string(TRUMBLEX44_GUI_ARTEFACTS) + "/editor-tool-snapshot.png";
    std::remove(out.c_str());
    ASSERT_EQ(runTool({"--snapshot", out, TRUMBLEX44_BUNDLE}), 0);
    cairo_surface_t* s = cairo_image_surface_create_from_png(out.c_str());
    ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
    EXPECT_EQ(cairo_image_surface_get_width(s), 710);
    EXPECT_EQ(cairo_image_surface_get_height(s), 256);
    cairo_surface_destroy(s);

    EXPECT_EQ(runTool({"--no-such-option"}), 2);
    EXPECT_EQ(runTool({"/nonexistent/Nothing.vst3"}), 1);
}
