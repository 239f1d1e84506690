// The render tool runs plug-ins as a host exports: in the offline process
// mode, set up and called so. A probe plug-in writes the modes it saw.
#include <gtest/gtest.h>

#include "render_tool.h"

TEST(RenderMode, ThePlugInIsSetUpAndCalledOffline)
{
    ScratchDir dir;
    ASSERT_TRUE(write_sound(dir.file("in.wav"), make_test_sound(SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 5000)));
    const tool_run_t run = run_render({dir.file("in.wav"), dir.file("out.wav"), "--plugin", TRUMBLEX44_MODE_PROBE,
                                       "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err;
    sound_t out;
    ASSERT_TRUE(read_sound(dir.file("out.wav"), out));
    ASSERT_EQ(out.samples.size(), 10000u);
    // setup mode / 4 + call mode / 16, kOffline being 2.
    for (float s : out.samples)
        ASSERT_EQ(s, 0.625f);
}
