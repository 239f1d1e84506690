// trumblex44-live --editor under a real X server: the editor's window is a
// top-level window of its own, and closing it (WM_DELETE_WINDOW, as a window
// manager sends it) or another client destroying it ends the program cleanly,
// with the state saved.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "jack_fixture.h"

namespace {

using std::chrono::seconds;

// Asks the X server for the atom of name, creating it when it does not exist yet since
// only_if_exists is 0. A failed request gives XCB_ATOM_NONE. The reply is allocated by xcb and
// freed here, and free on a null reply does nothing.
xcb_atom_t intern(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// A top-level window whose WM_NAME is title; 0 when there is none.
xcb_window_t find_window(xcb_connection_t* connection, xcb_window_t root, const std::string& title)
{
    xcb_window_t found = 0;
    // Only the root's direct children are looked at, so a window nested deeper is never found. A
    // failed query also means no window.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    // The !found test ends the loop at the first window whose name matches.
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        // Reads at most 64 four-byte units (256 bytes) of WM_NAME of type STRING. A longer name
        // comes back cut and so cannot equal title, and a name of another type comes back with an
        // empty value.
        xcb_get_property_reply_t* name = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64), nullptr);
        if (name) {
            // The property value is not zero-terminated, so the string is built from its length.
            const std::string text(static_cast<const char*>(xcb_get_property_value(name)),
                                   static_cast<size_t>(xcb_get_property_value_length(name)));
            if (text == title)
                found = children[i];
            std::free(name);
        }
    }
    std::free(tree);
    return found;
}

// Runs the host with its editor, lets close() end the window, and expects a
// clean end with the state saved.
void expect_window_end_saves_the_state(const std::function<void(xcb_connection_t*, xcb_window_t)>& close)
{
    JackServer server;
    ASSERT_TRUE(server.start());
    // mkdtemp replaces the trailing XXXXXX in place, which is why it is handed the string's own
    // buffer.
    std::string folder = testing::TempDir() + "live-editor-XXXXXX";
    ASSERT_NE(mkdtemp(&folder[0]), nullptr);
    const std::string state = folder + "/editor.state";

    ChildProcess live;
    // --no-connect keeps the host off every port, so this test needs no probe. The server name
    // reaches the child through JACK_DEFAULT_SERVER.
    ASSERT_TRUE(live.start(TRUMBLEX44_LIVE, {"--editor", "--no-connect", "--name", "t44ed", "--state", state,
                                             "--model", "2"},
                           server.name()));
    std::string line;
    // The window is only looked for after the first standard-output line, which must report the
    // open editor.
    ASSERT_TRUE(live.readLine(line, seconds(60))) << live.errors();
    EXPECT_NE(line.find("editor open"), std::string::npos) << line;

    // A null display name makes xcb use DISPLAY, which both tests check before they get here.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_window_t window = 0;
    // Polls up to 600 times, 50 ms apart (about 30 seconds), for the title built from the --name
    // given above.
    for (int tries = 0; tries < 600 && !window; ++tries) {
        window = find_window(connection, root, "Trumblex44 - t44ed");
        if (!window)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(window, 0u) << "no editor window";
    // Still running with the window open.
    EXPECT_EQ(live.wait(std::chrono::milliseconds(500)), -2);

    // close decides how the window ends; each TEST below passes its own way of ending it.
    close(connection, window);

    // Status 0 within 60 seconds is the clean end expected from either way of closing.
    EXPECT_EQ(live.wait(seconds(60)), 0) << live.errors();
    xcb_disconnect(connection);
    // Opening at the end (ate) makes tellg the file's size. A missing file gives -1 and fails the
    // check against 148 bytes.
    std::ifstream saved(state, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long>(saved.tellg()), 148L);
    // The file goes before the folder, since remove only deletes an empty folder.
    std::remove(state.c_str());
    std::remove(folder.c_str());
}

} // namespace

TEST(LiveEditor, ClosingTheWindowEndsTheProgramAndSavesTheState)
{
    // Without DISPLAY, xcb_connect would have no server to reach, so the test is skipped.
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (ctest runs this under xvfb-run)";
    expect_window_end_saves_the_state([](xcb_connection_t* connection, xcb_window_t window) {
        // A zeroed client message of format 32, typed WM_PROTOCOLS and carrying WM_DELETE_WINDOW
        // as its first datum, is the ICCCM form of a window manager's close request.
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = intern(connection, "WM_PROTOCOLS");
        message.data.data32[0] = intern(connection, "WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        // It is sent to the window itself with propagation off and an empty event mask, so it goes
        // to the client that made the window. The flush pushes it out before the test starts
        // waiting.
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        xcb_flush(connection);
    });
}

TEST(LiveEditor, WindowDestroyedByAnotherClientEndsTheProgramAndSavesTheState)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (ctest runs this under xvfb-run)";
    expect_window_end_saves_the_state([](xcb_connection_t*, xcb_window_t window) {
        // xdotool destroys the window from a separate X client; the window id is passed in
        // decimal.
        const std::string command = "xdotool windowclose " + std::to_string(window);
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    });
}
