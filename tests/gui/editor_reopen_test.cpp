// Opening and closing the editor many times in one process, the way users
// do in a host: each time a new view in a new parent window.
#include <dirent.h>

#include "gui_fixture.h"
#include "reference_picture.h"

using namespace Steinberg;
using gui_test::EditorTest;

namespace {

int openDescriptors()
{
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int n = 0;
    while (readdir(dir))
        ++n;
    closedir(dir);
    return n;
}

} // namespace

// cairo keeps a device per X connection address; a window that never
// finished its device left a stale one for a later connection at the same
// address, which crashed or drew wrongly within a few rounds.
TEST_F(EditorTest, AHundredOpenAndCloseRoundsDrawRightAndLeaveNothingBehind)
{
    const int descriptorsBefore = openDescriptors();
    for (int round = 1; round <= 100; ++round) {
        IPlugView* view = host.createView();
        ASSERT_NE(view, nullptr) << round;
        const xcb_window_t parent = host.createWindow(710, 256);
        ASSERT_EQ(host.attach(view, parent), kResultOk) << round;
        if (round % 10 == 0) {
            host.loop()->runFor(std::chrono::milliseconds(300));
            gui_test::expectLikeReference(host, view, "editor-default.png");
        } else {
            host.loop()->runFor(std::chrono::milliseconds(20));
        }
        closeEditor(view);
        host.destroyWindow(parent);
        ASSERT_EQ(host.loop()->eventHandlerCount(), 0u) << round;
        ASSERT_EQ(host.loop()->timerCount(), 0u) << round;
        if (HasFailure())
            break;
    }
    host.loop()->runFor(std::chrono::milliseconds(50));
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}
