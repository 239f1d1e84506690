// The trumblex44-editor tool, run as a user would.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cairo.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "gui_host.h"
#include "picture_check.h"
#include "reference_picture.h"

extern char** environ;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string artefact(const std::string& name)
{
    mkdir(TRUMBLEX44_GUI_ARTEFACTS, 0755);
    return std::string(TRUMBLEX44_GUI_ARTEFACTS) + "/" + name;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> linesOf(const std::string& text)
{
    std::vector<std::string> lines;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        lines.push_back(line);
    return lines;
}

// Starts the tool with its output in files; withDisplay false drops DISPLAY.
pid_t startTool(std::vector<std::string> args, const std::string& outPath, const std::string& errPath,
                bool withDisplay = true)
{
    args.insert(args.begin(), TRUMBLEX44_EDITOR_TOOL);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (withDisplay || std::strncmp(*e, "DISPLAY=", 8) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int r = posix_spawn(&pid, TRUMBLEX44_EDITOR_TOOL, &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

ToolRun finish(pid_t pid, const std::string& outPath, const std::string& errPath)
{
    ToolRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    return run;
}

ToolRun runTool(const std::vector<std::string>& args, bool withDisplay = true)
{
    // Tests run side by side: a file pair of this process's own.
    const std::string base = artefact("editor-tool-" + std::to_string(getpid()));
    const std::string out = base + ".out";
    const std::string err = base + ".err";
    const ToolRun run = finish(startTool(args, out, err, withDisplay), out, err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    return run;
}

int runXdotool(const std::vector<std::string>& args)
{
    const pid_t pid = gui_test::startXdotool(args);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True once a top-level window holds a mapped child (the editor), within the timeout.
bool waitForEditorWindow(std::chrono::seconds timeout)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    auto childrenOf = [c](xcb_window_t w) {
        std::vector<xcb_window_t> out;
        if (xcb_query_tree_reply_t* t = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr)) {
            const xcb_window_t* kids = xcb_query_tree_children(t);
            out.assign(kids, kids + xcb_query_tree_children_length(t));
            std::free(t);
        }
        return out;
    };
    auto mapped = [c](xcb_window_t w) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    };
    const auto end = std::chrono::steady_clock::now() + timeout;
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < end) {
        for (xcb_window_t top : childrenOf(root))
            for (xcb_window_t child : childrenOf(top))
                found |= mapped(child);
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    xcb_disconnect(c);
    return found;
}

} // namespace

TEST(EditorTool, SnapshotWritesTheEditorPictureAtEachScale)
{
    const struct {
        const char* scale;
        int width, height;
    } cases[] = {{nullptr, 710, 256}, {"2", 1420, 512}, {"1.5", 1065, 384}};
    for (const auto& c : cases) {
        const std::string out = artefact(std::string("editor-tool-snapshot") + (c.scale ? c.scale : "") + ".png");
        std::remove(out.c_str());
        std::vector<std::string> args = {"--snapshot", out, TRUMBLEX44_BUNDLE};
        if (c.scale)
            args.insert(args.begin(), {"--scale", c.scale});
        const ToolRun run = runTool(args);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        cairo_surface_t* s = cairo_image_surface_create_from_png(out.c_str());
        ASSERT_EQ(cairo_surface_status(s), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(s), c.width);
        EXPECT_EQ(cairo_image_surface_get_height(s), c.height);
        cairo_surface_destroy(s);
    }
}

TEST(EditorTool, HelpExitsZeroAndEveryFailureSaysOneThing)
{
    const ToolRun help = runTool({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: trumblex44-editor", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");

    const struct {
        std::vector<std::string> args;
        int status;
        const char* mentions;
    } failures[] = {
        {{"--no-such-option"}, 2, "\"--no-such-option\""},
        {{"--seconds"}, 2, "--seconds"},
        {{"--seconds", "0"}, 2, "positive"},
        {{"--seconds", "-3"}, 2, "positive"},
        {{"--seconds", "soon"}, 2, "positive number of seconds, not \"soon\""},
        {{"--seconds", "2x"}, 2, "positive"},
        {{"--scale", "0.5"}, 2, "1 to 4"},
        {{"--scale", "5"}, 2, "1 to 4, not \"5\""},
        {{"--snapshot"}, 2, "--snapshot"},
        // Start-up errors end with 2 as in the other hosts.
        {{"/nonexistent/Nothing.vst3"}, 2, "Nothing.vst3"},
        {{"--snapshot", "/nonexistent/dir/shot.png", TRUMBLEX44_BUNDLE}, 2, "\"/nonexistent/dir/shot.png\""},
    };
    for (const auto& f : failures) {
        const ToolRun run = runTool(f.args);
        const std::string what = f.args[0] + (f.args.size() > 1 ? " " + f.args[1] : "");
        EXPECT_EQ(run.status, f.status) << what;
        EXPECT_EQ(run.out, "") << what;
        const auto lines = linesOf(run.err);
        ASSERT_EQ(lines.size(), 1u) << what << ": " << run.err;
        EXPECT_NE(lines[0].find(f.mentions), std::string::npos) << lines[0];
    }

    const ToolRun noDisplay = runTool({"--seconds", "1"}, false);
    EXPECT_EQ(noDisplay.status, 2);
    ASSERT_EQ(linesOf(noDisplay.err).size(), 1u) << noDisplay.err;
    EXPECT_NE(noDisplay.err.find("xvfb-run"), std::string::npos) << noDisplay.err;
}

TEST(EditorTool, OnlyTheEditsOfADragReachStandardOutput)
{
    const std::string out = artefact("editor-tool-drag.out");
    const std::string err = artefact("editor-tool-drag.err");
    const pid_t pid = startTool({"--seconds", "6", TRUMBLEX44_BUNDLE}, out, err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForEditorWindow(std::chrono::seconds(20)));
    // The window stands at the screen's origin: drag "Mix" 40 pixels up.
    EXPECT_EQ(runXdotool({"mousemove", "--sync", "112", "178", "mousedown", "1"}), 0);
    for (int y : {168, 158, 148, 138})
        EXPECT_EQ(runXdotool({"mousemove", "--sync", "112", std::to_string(y)}), 0);
    EXPECT_EQ(runXdotool({"mouseup", "1"}), 0);
    const ToolRun run = finish(pid, out, err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    int performs = 0;
    for (const std::string& line : linesOf(run.out)) {
        const bool edit = line.rfind("beginEdit 0", 0) == 0 || line.rfind("performEdit 0 ", 0) == 0 ||
                          line.rfind("endEdit 0", 0) == 0;
        EXPECT_TRUE(edit) << line;
        performs += line.rfind("performEdit", 0) == 0;
    }
    EXPECT_GT(performs, 0) << run.out;
}

// Another X client may destroy the window (a window manager would ask
// first): the program ends as when it is closed, not running on unseen.
TEST(EditorTool, WindowDestroyedByAnotherClientEndsTheProgram)
{
    const std::string out = artefact("editor-tool-destroyed.out");
    const std::string err = artefact("editor-tool-destroyed.err");
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = startTool({"--seconds", "60", TRUMBLEX44_BUNDLE}, out, err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForEditorWindow(std::chrono::seconds(20)));
    EXPECT_EQ(runXdotool({"search", "--name", "^Trumblex44$", "windowclose"}), 0);
    const ToolRun run = finish(pid, out, err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(50));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// A client killed by the server (xkill, xdotool windowkill) loses its
// connection: the program says so and ends, instead of waiting on a
// connection that will never speak again.
TEST(EditorTool, KilledConnectionEndsTheProgram)
{
    const std::string out = artefact("editor-tool-killed.out");
    const std::string err = artefact("editor-tool-killed.err");
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = startTool({"--seconds", "60", TRUMBLEX44_BUNDLE}, out, err);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(waitForEditorWindow(std::chrono::seconds(20)));
    EXPECT_EQ(runXdotool({"search", "--name", "^Trumblex44$", "windowkill"}), 0);
    const ToolRun run = finish(pid, out, err);
    std::remove(out.c_str());
    std::remove(err.c_str());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "trumblex44-editor: the X connection was lost\n");
}

// The README shows the editor as --snapshot draws it; it must not drift from
// the editor, nor from the reference the GUI tests hold the window to.
TEST(EditorTool, ReadmePictureIsTheDefaultEditorsSnapshot)
{
    const std::string out = artefact("editor-tool-readme.png");
    std::remove(out.c_str());
    const ToolRun run = runTool({"--snapshot", out, TRUMBLEX44_BUNDLE});
    ASSERT_EQ(run.status, 0) << run.err;
    cairo_surface_t* readme = cairo_image_surface_create_from_png(TRUMBLEX44_README_PICTURE);
    cairo_surface_t* snapshot = cairo_image_surface_create_from_png(out.c_str());
    cairo_surface_t* reference = cairo_image_surface_create_from_png(gui_test::referencePath("editor-default.png").c_str());
    ASSERT_EQ(cairo_surface_status(readme), CAIRO_STATUS_SUCCESS) << TRUMBLEX44_README_PICTURE;
    ASSERT_EQ(cairo_surface_status(snapshot), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(cairo_surface_status(reference), CAIRO_STATUS_SUCCESS);
    const char* remake = "remake it: build/trumblex44-editor --snapshot docs/editor.png (under xvfb-run)";
    const gui_test::PictureDifference fromSnapshot = gui_test::comparePictures(readme, snapshot);
    EXPECT_TRUE(gui_test::looksTheSame(fromSnapshot)) << gui_test::describe(fromSnapshot) << "; " << remake;
    const gui_test::PictureDifference fromReference = gui_test::comparePictures(readme, reference);
    EXPECT_TRUE(gui_test::looksTheSame(fromReference)) << gui_test::describe(fromReference) << "; " << remake;
    cairo_surface_destroy(reference);
    cairo_surface_destroy(snapshot);
    cairo_surface_destroy(readme);
}
