// The editor through the VST 2 face, in a real X server: the host's window
// receives it, effEditIdle drives it, and a real mouse drag on a knob reaches
// the host as an edit gesture and the processor as a parameter change.
#include <gtest/gtest.h>

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host_window.h"
#include "vst2_host.h"
#include "xvfb_server.h"

namespace {

constexpr int kFrequency = 5;

const auto* const kServer = ::testing::AddGlobalTestEnvironment(new vst2test::XvfbServer);

class Vst2EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        connection = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        std::string error;
        library = host::Vst2Library::open(TRUMBLEX44_VST2_LIBRARY, error);
        ASSERT_NE(library, nullptr) << error;
        effect = host::Vst2Effect::create(library->entry("VSTPluginMain"), error);
        ASSERT_NE(effect, nullptr) << error;
        if (!(effect->effect()->flags & effFlagsHasEditor))
            GTEST_SKIP() << "the plug-in has no editor";
        effect->resume(44100.f, 256);
    }
    void TearDown() override
    {
        effect.reset();
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_window_t makeParent() { return vst2test::makeHostWindow(connection, *effect); }

    int childCount(xcb_window_t window)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        const int count = tree ? xcb_query_tree_children_length(tree) : -1;
        std::free(tree);
        return count;
    }

    // Lets the editor work for a while, as a host's idle timer would.
    void idle(int rounds)
    {
        for (int i = 0; i < rounds; ++i) {
            effect->dispatch(effEditIdle);
            usleep(5000);
        }
    }

    void runBlock()
    {
        std::vector<std::vector<float>> input(2, std::vector<float>(256, 0.f));
        std::vector<std::vector<float>> output;
        effect->process(input, output, 256);
    }

    xcb_connection_t* connection = nullptr;
    std::unique_ptr<host::Vst2Library> library;
    std::unique_ptr<host::Vst2Effect> effect;
};

TEST_F(Vst2EditorTest, OpensInTheHostWindowAndClosesAgain)
{
    const xcb_window_t parent = makeParent();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), 1);
        idle(10);
        EXPECT_EQ(childCount(parent), 1);
        EXPECT_EQ(effect->dispatch(effEditClose), 1);
        idle(2);
        EXPECT_EQ(childCount(parent), 0);
    }
    EXPECT_EQ(effect->dispatch(effEditClose), 0) << "nothing left to close";
}

TEST_F(Vst2EditorTest, HostWindowDestroyedBeforeTheEditorCloses)
{
    const xcb_window_t parent = makeParent();
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), 1);
    idle(5);
    xcb_destroy_window(connection, parent);
    xcb_flush(connection);
    idle(5);
    effect->dispatch(effEditClose);
    idle(2);
    effect->close();
}

TEST_F(Vst2EditorTest, KnobDragReachesHostAndProcessor)
{
    const xcb_window_t parent = makeParent();
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), 1);
    idle(20);
    effect->takeEvents();
    const float before = effect->getParameter(kFrequency);

    // The big "Frequency" knob: spectral unit centred at x 482 from y 60,
    // 382 wide; the 134-pixel knob sits below its 20-pixel value display.
    const int x = 291 + 67 - 40;
    const int y = 60 + 20 + 67 - 30;
    const std::string w = std::to_string(parent);
    const std::string command = "xdotool mousemove --window " + w + " " + std::to_string(x) + " " +
                                std::to_string(y) + " mousedown 1 mousemove --window " + w + " " +
                                std::to_string(x + 30) + " " + std::to_string(y - 45) + " mouseup 1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::vector<host::Vst2HostEvent> events;
    for (int i = 0; i < 200; ++i) {
        idle(1);
        for (const host::Vst2HostEvent& e : effect->takeEvents())
            events.push_back(e);
        const auto begins = std::count_if(events.begin(), events.end(),
                                          [](const auto& e) { return e.opcode == audioMasterBeginEdit; });
        const auto ends = std::count_if(events.begin(), events.end(),
                                        [](const auto& e) { return e.opcode == audioMasterEndEdit; });
        if (begins > 0 && begins == ends)
            break;
    }
    // The editor nests its gestures (binding and frame each begin and end
    // one); the host sees them as they come, balanced, around the values.
    ASSERT_GE(events.size(), 3u);
    int depth = 0;
    int automations = 0;
    float lastValue = -1.f;
    for (const host::Vst2HostEvent& e : events) {
        EXPECT_EQ(e.index, kFrequency);
        if (e.opcode == audioMasterBeginEdit) {
            ++depth;
        } else if (e.opcode == audioMasterEndEdit) {
            --depth;
            EXPECT_GE(depth, 0);
        } else if (e.opcode == audioMasterAutomate) {
            EXPECT_GT(depth, 0) << "values come inside the gesture";
            lastValue = e.opt;
            ++automations;
        }
    }
    EXPECT_EQ(events.front().opcode, audioMasterBeginEdit);
    EXPECT_EQ(events.back().opcode, audioMasterEndEdit);
    EXPECT_EQ(depth, 0);
    EXPECT_GE(automations, 1);
    const float after = effect->getParameter(kFrequency);
    EXPECT_NE(after, before);
    EXPECT_FLOAT_EQ(lastValue, after);

    // The processor got it too: its state says so after the next blocks.
    runBlock();
    runBlock();
    const std::vector<char> chunk = effect->chunk();
    ASSERT_GE(chunk.size(), 16u + 4 * (kFrequency + 1));
    float stored;
    std::memcpy(&stored, chunk.data() + 16 + 4 * kFrequency, sizeof stored);
    EXPECT_NEAR(stored, after, 1e-6);

    EXPECT_EQ(effect->dispatch(effEditClose), 1);
}

// The editor window's pixels in a rectangle, 32 bits each; empty on failure.
std::vector<uint32_t> pixels(xcb_connection_t* connection, xcb_window_t window, int x, int y, int w, int h)
{
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(x), static_cast<int16_t>(y),
                      static_cast<uint16_t>(w), static_cast<uint16_t>(h), ~0u),
        nullptr);
    if (!image)
        return {};
    const auto* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
    std::vector<uint32_t> out(data, data + xcb_get_image_data_length(image) / 4);
    std::free(image);
    return out;
}

// A host that is not processing (a dialog before its preview, a stopped
// transport): no block comes. A click on slot 3 still loads it at once: the
// host reads the slot's values, the knobs move, and the chunk holds them.
TEST_F(Vst2EditorTest, ASlotClickedWhileNoBlockComesAppliesAtOnce)
{
    for (const bool suspended : {false, true}) {
        SCOPED_TRACE(suspended ? "suspended" : "resumed, no blocks");
        if (suspended)
            effect->suspend();
        const xcb_window_t parent = makeParent();
        ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), 1);
        idle(20);
        effect->takeEvents();
        // The mixer unit's knobs (Mix, Intensity, Volume) fill the left half.
        const std::vector<uint32_t> knobsBefore = pixels(connection, parent, 20, 110, 260, 130);
        ASSERT_FALSE(knobsBefore.empty());

        const std::string command = "xdotool mousemove --window " + std::to_string(parent) + " " +
                                    std::to_string(546 + 2 * 23 + 12) + " 70 click 1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // Slot 3: Mix 0.75, Model "Cosmic Defect" (0.75).
        for (int i = 0; i < 200 && effect->getParameter(0) != 0.75f; ++i)
            idle(1);
        idle(5);
        EXPECT_FLOAT_EQ(effect->getParameter(0), 0.75f);
        EXPECT_FLOAT_EQ(effect->getParameter(8), 0.75f);
        EXPECT_FLOAT_EQ(effect->getParameter(6), 2.f / 3.f);
        bool mixAutomated = false;
        for (const host::Vst2HostEvent& e : effect->takeEvents())
            mixAutomated = mixAutomated || (e.opcode == audioMasterAutomate && e.index == 0 && e.opt == 0.75f);
        EXPECT_TRUE(mixAutomated) << "the host is told the loaded values";
        EXPECT_NE(pixels(connection, parent, 20, 110, 260, 130), knobsBefore) << "the knobs moved";
        const std::vector<char> chunk = effect->chunk();
        ASSERT_GE(chunk.size(), 16u + 4 * 9);
        float mix = 0;
        std::memcpy(&mix, chunk.data() + 16, sizeof mix);
        EXPECT_FLOAT_EQ(mix, 0.75f);

        // Back to slot 1 for the next round.
        const std::string back = "xdotool mousemove --window " + std::to_string(parent) + " " +
                                 std::to_string(546 + 12) + " 70 click 1";
        ASSERT_EQ(std::system(back.c_str()), 0);
        for (int i = 0; i < 200 && effect->getParameter(0) != 0.8f; ++i)
            idle(1);
        EXPECT_FLOAT_EQ(effect->getParameter(0), 0.8f);
        EXPECT_EQ(effect->dispatch(effEditClose), 1);
        idle(2);
    }
}

// Pixels of the note's red in the strip along the editor's lower left edge.
int notePixels(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 226, 320, 30, ~0u), nullptr);
    if (!image)
        return -1;
    const uint8_t* data = xcb_get_image_data(image);
    const int length = xcb_get_image_data_length(image);
    int count = 0;
    for (int i = 0; i + 3 < length; i += 4)
        if (data[i + 2] > 120 && data[i + 1] < 70 && data[i] < 70)
            ++count;
    std::free(image);
    return count;
}

// A rate the plug-in cannot run at passes the input dry; the editor says so,
// and stops saying so once the rate is one it runs at.
TEST_F(Vst2EditorTest, AnUnsupportedRateIsNotedInTheEditor)
{
    const xcb_window_t parent = makeParent();
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), 1);
    idle(20);
    EXPECT_EQ(notePixels(connection, parent), 0) << "at 44.1 kHz";
    effect->dispatch(effEditClose);

    effect->suspend();
    effect->resume(384000.f, 256);
    ASSERT_EQ(effect->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))), 1);
    idle(20);
    EXPECT_GT(notePixels(connection, parent), 20) << "at 384 kHz";

    effect->suspend();
    effect->resume(48000.f, 256);
    idle(20);
    EXPECT_EQ(notePixels(connection, parent), 0) << "at 48 kHz, the editor still open";
    effect->dispatch(effEditClose);
}

} // namespace

