// The LV2 UI as an LV2 host opens it: found through lilv, loaded through its
// descriptor, embedded in a window of a real (private) X server, served by
// idle calls and driven with real X input.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include "lilv_host.h"
#include "xvfb_server.h"

using namespace lv2test;

namespace {

// Registered as a global gtest environment, so the X server it starts is set up before any test's
// SetUp calls xcb_connect.
const auto* const kServer = ::testing::AddGlobalTestEnvironment(new vst2test::XvfbServer);

// Ports 0 to 6 take float control values (openUi sends seven of them). The UI's atom messages go
// to port 13, and the DSP's atom replies come back to the UI on port 14.
constexpr uint32_t kFrequencyPort = 5;
constexpr uint32_t kControlPort = 13;
constexpr uint32_t kNotifyPort = 14;

// One call of the UI's write function, kept with its own copy of the buffer so tests can inspect
// it after the call has returned.
struct Write {
    uint32_t port;
    uint32_t size;
    uint32_t format;
    std::vector<uint8_t> data;
    // Reads the payload as a float only for 4-byte writes. Any other size, such as an atom
    // message, yields NaN, so comparing it with a number fails.
    float value() const
    {
        float v = NAN;
        if (size == sizeof(float))
            std::memcpy(&v, data.data(), sizeof v);
        return v;
    }
};

// Loads the UI library in SetUp and unloads it in TearDown. Each test opens and closes instances
// with openUi and closeUi, and reads what the UI called back from writes, sizes and touches.
class Lv2UiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With a null display name, xcb connects to the display named in DISPLAY.
        connection = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(connection));
        // Prints world.loadLog when lilv did not find the plug-in, to show why.
        ASSERT_NE(world.plugin, nullptr) << world.loadLog;

        // The UI the plug-in names, and its binary, as lilv finds them.
        LilvUIs* uis = lilv_plugin_get_uis(world.plugin);
        // Looked up by kUiUri, and it must be an X11 UI, since the tests embed it in xcb windows.
        const LilvUI* ui = lilv_uis_get_by_uri(uis, world.node(kUiUri));
        ASSERT_NE(ui, nullptr);
        EXPECT_TRUE(lilv_ui_is_a(ui, world.node(LV2_UI__X11UI)));
        char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
        bundlePath = lilv_node_as_string(lilv_ui_get_bundle_uri(ui));
        // RTLD_NOW resolves every symbol before dlopen returns, so a missing one fails here and
        // not in the middle of a test.
        library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        lilv_free(path);
        lilv_uis_free(uis);
        ASSERT_NE(library, nullptr) << dlerror();
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(library, "lv2ui_descriptor"));
        ASSERT_NE(entry, nullptr);
        // The library must expose exactly one descriptor: index 0 is the UI and index 1 ends the
        // list.
        descriptor = entry(0);
        ASSERT_NE(descriptor, nullptr);
        EXPECT_STREQ(descriptor->URI, kUiUri);
        EXPECT_EQ(entry(1), nullptr);
        // Both extensions are required: idle drives every test's event handling, and show/hide
        // serve the top-level case. An unknown URI must give null.
        idleInterface = static_cast<const LV2UI_Idle_Interface*>(descriptor->extension_data(LV2_UI__idleInterface));
        showInterface = static_cast<const LV2UI_Show_Interface*>(descriptor->extension_data(LV2_UI__showInterface));
        ASSERT_NE(idleInterface, nullptr);
        ASSERT_NE(showInterface, nullptr);
        EXPECT_EQ(descriptor->extension_data("urn:nothing"), nullptr);
    }

    void TearDown() override
    {
        // The UI is cleaned up before dlclose, because cleanup runs code inside the library.
        closeUi();
        if (library)
            dlclose(library);
        if (connection)
            xcb_disconnect(connection);
    }

    // A mapped top-level window standing in for the host's parent. The default 710x256 is the size
    // the UI reports at scale 1.
    xcb_window_t makeParent(uint16_t w = 710, uint16_t h = 256)
    {
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const xcb_window_t window = xcb_generate_id(connection);
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, w, h, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(connection, window);
        // Flushed so the server has the window before its id is handed to the UI, which uses a
        // connection of its own.
        xcb_flush(connection);
        return window;
    }

    // Instantiates the UI as a host would. A scale of 0 leaves out the options feature, withMap
    // false leaves out urid:map, and a parent of 0 leaves out ui:parent. Every feature struct and
    // the data it points to is a fixture member, so those addresses stay valid while the UI is
    // open.
    void openUi(xcb_window_t parent, float scale = 0.0f, bool withMap = true)
    {
        UridMap& u = world.urids;
        scaleValue = scale;
        options[0] = {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_UI__scaleFactor), sizeof(float), u.map(LV2_ATOM__Float),
                      &scaleValue};
        // The options list ends with an entry whose key is 0 and value null.
        options[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
        // Captureless lambdas convert to the plain function pointers that LV2UI_Resize and
        // LV2UI_Touch hold; the fixture comes back as the handle.
        resize = {this, [](LV2UI_Feature_Handle h, int w, int hgt) {
                      static_cast<Lv2UiTest*>(h)->sizes.push_back({w, hgt});
                      return 0;
                  }};
        touch = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                     static_cast<Lv2UiTest*>(h)->touches.push_back({port, grabbed ? 1u : 0u});
                 }};
        features.clear();
        // Under LV2's X11 convention, the parent window id itself travels in the feature's data
        // pointer.
        parentFeature = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
        if (parent)
            features.push_back(&parentFeature);
        resizeFeature = {LV2_UI__resize, &resize};
        touchFeature = {LV2_UI__touch, &touch};
        mapFeature = {LV2_URID__map, u.mapFeature()};
        optionsFeature = {LV2_OPTIONS__options, options};
        features.insert(features.end(), {&resizeFeature, &touchFeature});
        if (withMap)
            features.push_back(&mapFeature);
        if (scale > 0.0f)
            features.push_back(&optionsFeature);
        // The feature array must end in a null pointer.
        features.push_back(nullptr);
        // Reset so a failed instantiate cannot leave the previous instance's widget behind.
        widget = nullptr;
        handle = descriptor->instantiate(descriptor, kPluginUri, bundlePath.c_str(), writeFunction, this, &widget,
                                         features.data());
        ASSERT_NE(handle, nullptr);
        // A host tells the UI the control ports' values first.
        const float defaults[7] = {0.8f, 3.0f, -4.0f, 1000.0f, 60.0f, 150.0f, 0.0f};
        // Sent in port order 0 to 6, as plain floats. Port 5 starts at 150, the value the knob
        // test returns to.
        for (uint32_t p = 0; p < 7; ++p)
            descriptor->port_event(handle, p, sizeof(float), 0, &defaults[p]);
    }

    void closeUi()
    {
        if (handle)
            descriptor->cleanup(handle);
        handle = nullptr;
    }

    // Calls idle up to rounds times, 5 ms apart, and stops early once idle returns nonzero, which
    // LV2 uses for a UI that has closed. Returns the last result. For example, idle(20) takes at
    // least 100 ms while the UI keeps returning 0.
    int idle(int rounds)
    {
        int result = 0;
        for (int i = 0; i < rounds && result == 0; ++i) {
            result = idleInterface->idle(handle);
            usleep(5000);
        }
        return result;
    }

    static void writeFunction(LV2UI_Controller controller, uint32_t port, uint32_t size, uint32_t format,
                              const void* buffer)
    {
        // controller is the fixture pointer passed to instantiate as the write function's
        // controller.
        auto* self = static_cast<Lv2UiTest*>(controller);
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        self->writes.push_back({port, size, format, std::vector<uint8_t>(bytes, bytes + size)});
    }

    // Direct children of window. A failed query, such as one for a destroyed window, gives an
    // empty list.
    std::vector<xcb_window_t> children(xcb_window_t window)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        std::vector<xcb_window_t> list;
        if (tree) {
            const xcb_window_t* c = xcb_query_tree_children(tree);
            list.assign(c, c + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
        return list;
    }

    // Reads a rectangle of window in Z-pixmap format over all planes. Tests only compare these
    // bytes with each other, so the exact layout does not matter. A failed request gives an empty
    // vector.
    std::vector<uint8_t> pixels(xcb_window_t window, int16_t x, int16_t y, uint16_t w, uint16_t h)
    {
        xcb_get_image_reply_t* image = xcb_get_image_reply(
            connection, xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, w, h, ~0u), nullptr);
        std::vector<uint8_t> data;
        if (image) {
            const uint8_t* d = xcb_get_image_data(image);
            data.assign(d, d + xcb_get_image_data_length(image));
        }
        std::free(image);
        return data;
    }

    // Another client's requests reach the server in their own time.
    bool eventually(const std::function<bool()>& condition)
    {
        // Polls every 5 ms for up to 200 tries, about one second, before giving up.
        for (int i = 0; i < 200; ++i) {
            if (condition())
                return true;
            usleep(5000);
        }
        return false;
    }

    void xdotool(const std::string& args)
    {
        // Any nonzero exit fails the test, and the arguments are printed with the failure.
        ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
    }

    void click(xcb_window_t window, int x, int y)
    {
        // x and y are relative to window. The idle afterwards lets the UI handle the click, so its
        // writes have landed when click returns.
        xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " + std::to_string(y)
                + " click 1");
        idle(20);
    }

    // The atom messages written to the control port, as {type, slot}.
    std::vector<std::pair<std::string, int>> messages()
    {
        std::vector<std::pair<std::string, int>> list;
        UridMap& u = world.urids;
        for (const Write& w : writes) {
            if (w.port != kControlPort)
                continue;
            EXPECT_EQ(w.format, u.map(LV2_ATOM__eventTransfer));
            // Each control-port write is an atom object whose otype names the message kind,
            // unmapped back to a URI.
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(w.data.data());
            const LV2_Atom* number = nullptr;
            // slots#number is optional. A message without it, like the start-up request, is listed
            // with slot 0.
            lv2_atom_object_get(object, u.map((std::string(kPrefix) + "slots#number").c_str()), &number, 0);
            list.push_back({u.unmap(object->body.otype),
                            number ? reinterpret_cast<const LV2_Atom_Int*>(number)->body : 0});
        }
        return list;
    }

    // Declared first, so it is destroyed after everything below it.
    Lv2World world;
    xcb_connection_t* connection = nullptr;
    void* library = nullptr;
    std::string bundlePath;
    const LV2UI_Descriptor* descriptor = nullptr;
    const LV2UI_Idle_Interface* idleInterface = nullptr;
    const LV2UI_Show_Interface* showInterface = nullptr;
    LV2UI_Handle handle = nullptr;
    LV2UI_Widget widget = nullptr;

    // Storage that the options and feature structs point into; openUi fills it.
    float scaleValue = 0;
    LV2_Options_Option options[2] = {};
    LV2UI_Resize resize = {};
    LV2UI_Touch touch = {};
    LV2_Feature parentFeature = {}, resizeFeature = {}, touchFeature = {}, mapFeature = {}, optionsFeature = {};
    std::vector<const LV2_Feature*> features;

    // The UI's callbacks in call order. Tests clear them before the step they check.
    std::vector<Write> writes;
    std::vector<std::pair<int, int>> sizes;
    std::vector<std::pair<uint32_t, uint32_t>> touches;
};

TEST_F(Lv2UiTest, EmbedsInTheParentAtTheHostsScale)
{
    // At scale 0 no scale option is sent and the UI asks for 710x256. At 2.0 it must ask for
    // 1420x512 through ui:resize.
    for (float scale : {0.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        sizes.clear();
        const xcb_window_t parent = makeParent();
        openUi(parent, scale);
        idle(10);
        const std::vector<xcb_window_t> inside = children(parent);
        // Exactly one child: the editor's own window, embedded directly in the parent.
        ASSERT_EQ(inside.size(), 1u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(widget), inside[0]) << "the widget is the editor's window";
        ASSERT_FALSE(sizes.empty());
        const int factor = scale > 0 ? 2 : 1;
        EXPECT_EQ(sizes.back(), std::make_pair(710 * factor, 256 * factor));
        closeUi();
        // Polled, because the UI destroys its window over its own connection.
        EXPECT_TRUE(eventually([&] { return children(parent).empty(); }));
    }
}

TEST_F(Lv2UiTest, KnobDragWritesPlainValuesAndPortEventsMoveTheKnob)
{
    const xcb_window_t parent = makeParent();
    openUi(parent);
    idle(20);

    // The big "Frequency" knob, as in the other faces' editor tests.
    const int x = 291 + 67 - 40;
    // The drag starts at x = 318, y = 117 in the parent and moves 30 right and 45 up. The 134x134
    // rectangle at 291,80 is captured to compare the knob's drawing.
    const int y = 60 + 20 + 67 - 30;
    const std::vector<uint8_t> knobBefore = pixels(parent, 291, 80, 134, 134);
    writes.clear();
    const std::string w = std::to_string(parent);
    xdotool("mousemove --window " + w + " " + std::to_string(x) + " " + std::to_string(y) + " mousedown 1 mousemove --window "
            + w + " " + std::to_string(x + 30) + " " + std::to_string(y - 45) + " mouseup 1");
    idle(40);

    std::vector<float> values;
    // Every write from the drag must be a single float to the frequency port, with format 0.
    for (const Write& e : writes) {
        EXPECT_EQ(e.port, kFrequencyPort);
        EXPECT_EQ(e.format, 0u);
        ASSERT_EQ(e.size, sizeof(float));
        values.push_back(e.value());
    }
    ASSERT_FALSE(values.empty());
    for (float v : values) {
        EXPECT_GE(v, 1.0f);
        EXPECT_LE(v, 1000.0f);
        // Checks that each value is a whole number, e.g. 412.0 and not 412.3.
        EXPECT_EQ(v, std::round(v)) << "plain values on the parameter's grid";
    }
    // The drag must move the value off its 150 start.
    EXPECT_NE(values.back(), 150.0f);
    // The gesture is bracketed by touch: a grab first, a release last.
    ASSERT_GE(touches.size(), 2u);
    EXPECT_EQ(touches.front(), std::make_pair(kFrequencyPort, 1u));
    EXPECT_EQ(touches.back(), std::make_pair(kFrequencyPort, 0u));

    // The host sends the value back and then another: the knob follows.
    descriptor->port_event(handle, kFrequencyPort, sizeof(float), 0, &values.back());
    idle(20);
    const std::vector<uint8_t> dragged = pixels(parent, 291, 80, 134, 134);
    EXPECT_NE(dragged, knobBefore);
    const float start = 150.0f;
    descriptor->port_event(handle, kFrequencyPort, sizeof(float), 0, &start);
    idle(20);
    // Compares the pixels byte for byte with the snapshot taken before the drag.
    EXPECT_EQ(pixels(parent, 291, 80, 134, 134), knobBefore) << "back at 150, drawn as at 150";
    // Skipping the first values.size() entries skips the drag's writes, since all of those went to
    // the frequency port. Anything after them may only be a control-port message.
    EXPECT_TRUE(std::none_of(writes.begin() + static_cast<long>(values.size()), writes.end(),
                             [](const Write& e) { return e.port != kControlPort; }))
        << "a port event is not echoed as an edit";
}

TEST_F(Lv2UiTest, SlotsLoadThroughThePortsAndStoreThroughTheDsp)
{
    const xcb_window_t parent = makeParent();
    openUi(parent);
    idle(20);
    // The first message is the UI asking the DSP for the slots' contents.
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().front().first, std::string(kPrefix) + "slots#request") << "asks for the slots at start";

    // The DSP's slots: slot 2 holds values of its own.
    std::vector<float> slots(28, 0.0f);
    const float slot2[7] = {0.25f, 0.5f, 0.75f, 0.1f, 0.2f, 0.3f, 0.5f};
    std::copy(slot2, slot2 + 7, slots.begin() + 7);
    UridMap& u = world.urids;
    // 512 bytes holds the object: the vector body alone is 28 x 4 = 112 bytes, plus the atom
    // headers.
    uint8_t buffer[512];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, u.mapFeature());
    lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
    LV2_Atom_Forge_Frame frame;
    // An object with id 0 and otype slots#contents; the UI reads the floats from its slots#values
    // key.
    auto* atom = reinterpret_cast<LV2_Atom*>(
        lv2_atom_forge_object(&forge, &frame, 0, u.map((std::string(kPrefix) + "slots#contents").c_str())));
    lv2_atom_forge_key(&forge, u.map((std::string(kPrefix) + "slots#values").c_str()));
    lv2_atom_forge_vector(&forge, sizeof(float), u.map(LV2_ATOM__Float), 28, slots.data());
    lv2_atom_forge_pop(&forge, &frame);
    // Sent on the notify port as atom:eventTransfer, the way a host forwards the DSP's output.
    descriptor->port_event(handle, kNotifyPort, lv2_atom_total_size(atom), u.map(LV2_ATOM__eventTransfer), atom);

    // Clicking slot 2 writes its values, as plain values, to the seven ports.
    writes.clear();
    // Slot buttons lie 23 px apart at y = 70: slot 2 at x = 581 and slot 3 at x = 604.
    click(parent, 546 + 23 + 12, 70);
    std::vector<float> written(7, NAN);
    for (const Write& e : writes) {
        ASSERT_LT(e.port, 7u);
        EXPECT_EQ(e.format, 0u);
        written[e.port] = e.value();
    }
    // Slot values are normalized, and the UI must write plain ones. For example, 0.1 on port 3
    // comes out as 10^0.3, about 1.995, and 0.75 on port 2 as 10. The tolerance of 0.1% plus 1
    // gives port 3 about plus or minus 1.002, so ports 0 and 6 are also checked exactly.
    const float expected[7] = {0.25f, 0.0f, 10.0f, std::pow(10.0f, 0.3f), std::pow(10.0f, 0.6f), std::pow(10.0f, 0.9f),
                               2.0f};
    for (uint32_t p = 0; p < 7; ++p)
        EXPECT_NEAR(written[p], expected[p], std::fabs(expected[p]) * 1e-3 + 1.0) << "port " << p;
    EXPECT_FLOAT_EQ(written[0], 0.25f);
    EXPECT_EQ(written[6], 2.0f);

    // Save, then slot 3: one store message, no port written.
    writes.clear();
    // The button at 654,70 arms Save. The next slot click then sends one slots#store for slot 3
    // instead of loading.
    click(parent, 642 + 12, 58 + 12);
    click(parent, 546 + 2 * 23 + 12, 70);
    const auto sent = messages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair(std::string(kPrefix) + "slots#store", 3));
    EXPECT_TRUE(std::all_of(writes.begin(), writes.end(), [](const Write& e) { return e.port == kControlPort; }));

    // Save is a one-shot: the next click loads again.
    writes.clear();
    // After one store, a slot click loads again: seven port writes and no message.
    click(parent, 546 + 23 + 12, 70);
    EXPECT_TRUE(messages().empty());
    EXPECT_EQ(writes.size(), 7u);
}

TEST_F(Lv2UiTest, WithoutUridMapSlotsAreTheFactoryOnes)
{
    // A host that carries no atoms: nothing is sent, and slot 2 loads the
    // factory preset 2 (Rusty Tin) into the ports.
    const xcb_window_t parent = makeParent();
    // Opened without urid:map, so the UI has no URIDs with which to build or read atoms.
    openUi(parent, 0.0f, false);
    idle(20);
    writes.clear();
    click(parent, 546 + 23 + 12, 70);
    std::vector<float> written(7, NAN);
    for (const Write& e : writes) {
        // Every write must be to ports 0 to 6; a control-port message here fails the test.
        ASSERT_LT(e.port, 7u) << "no messages without urid:map";
        written[e.port] = e.value();
    }
    // Plain values, compared within 1e-3.
    const float expected[7] = {0.7f, 9.0f, -3.0f, 500.0f, 64.0f, 110.0f, 1.0f};
    for (uint32_t p = 0; p < 7; ++p)
        EXPECT_NEAR(written[p], expected[p], 1e-3f) << "port " << p;
}

TEST_F(Lv2UiTest, HostWindowDestroyedBeforeCleanup)
{
    const xcb_window_t parent = makeParent();
    openUi(parent);
    idle(10);
    // Flushed so the destroy reaches the server before the UI idles again.
    xcb_destroy_window(connection, parent);
    xcb_flush(connection);
    idle(10);
    // Cleanup must return even though the UI's parent is already gone.
    closeUi();
    // The next editor opens as usual.
    const xcb_window_t second = makeParent();
    openUi(second);
    idle(10);
    // A new instance must still embed normally in a fresh parent.
    EXPECT_TRUE(eventually([&] { return children(second).size() == 1; }));
}

// Without a ui:parent the widget is a top-level window holding the editor:
// the show interface maps it, and a host that embeds by reparenting can take
// it into a window of its own.
TEST_F(Lv2UiTest, WithoutAParentTheWidgetIsATopLevelWindowThatShowMaps)
{
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // The root's child count before instantiate, to check that exactly one top-level window is
    // added.
    const size_t before = children(screen->root).size();
    openUi(0);
    // For an X11 UI the widget carries the window id itself.
    const auto top = static_cast<xcb_window_t>(reinterpret_cast<uintptr_t>(widget));
    ASSERT_NE(top, 0u) << "a valid widget from instantiate";
    auto mapState = [&](xcb_window_t window) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
        // -1 when the attribute query fails.
        const int state = a ? a->map_state : -1;
        std::free(a);
        return state;
    };
    auto parentOf = [&](xcb_window_t window) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        const xcb_window_t p = tree ? tree->parent : 0;
        std::free(tree);
        return p;
    };
    EXPECT_EQ(parentOf(top), screen->root);
    EXPECT_EQ(children(screen->root).size(), before + 1);
    EXPECT_TRUE(eventually([&] { return children(top).size() == 1; })) << "the editor inside it";
    // Instantiating alone must leave the window unmapped.
    EXPECT_EQ(mapState(top), XCB_MAP_STATE_UNMAPPED) << "nothing shows until shown";
    // Two show/hide rounds check that show works again after hide. An idle result of 0 after show
    // means the UI is still open.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(showInterface->show(handle), 0);
        EXPECT_EQ(idle(10), 0);
        EXPECT_TRUE(eventually([&] { return mapState(top) == XCB_MAP_STATE_VIEWABLE; }));
        ASSERT_EQ(showInterface->hide(handle), 0);
        EXPECT_TRUE(eventually([&] { return mapState(top) == XCB_MAP_STATE_UNMAPPED; }));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(widget), top) << "the widget stays valid";
    }

    // A host that reparents the widget: the editor draws inside the host's window.
    const xcb_window_t host = makeParent();
    // The test reparents and maps the widget itself, as a host that embeds by reparenting would.
    xcb_reparent_window(connection, top, host, 0, 0);
    xcb_map_window(connection, top);
    xcb_flush(connection);
    idle(20);
    EXPECT_EQ(children(host), std::vector<xcb_window_t>{top});
    const std::vector<uint8_t> drawn = pixels(host, 0, 0, 710, 256);
    ASSERT_FALSE(drawn.empty());
    // A rectangle made of one repeated byte would mean nothing was drawn into it.
    EXPECT_FALSE(std::all_of(drawn.begin(), drawn.end(), [&](uint8_t b) { return b == drawn[0]; }))
        << "the editor drew into the host's window";
    closeUi();
    // Cleanup must take the widget out of the host's window.
    EXPECT_TRUE(eventually([&] { return children(host).empty(); }));
}

// The count includes ".", ".." and the directory's own descriptor, a constant offset that cancels
// out when two counts are compared.
size_t openDescriptors()
{
    size_t count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir))
            ++count;
        closedir(dir);
    }
    return count;
}

// VmRSS in kB, or -1 when the line is absent. atol skips the spaces after the "VmRSS:" prefix.
long residentKb()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

TEST_F(Lv2UiTest, OpeningAndClosingAHundredTimesStaysFlat)
{
    // In the host's window and, without a parent, in one of its own.
    const xcb_window_t parent = makeParent();
    auto cycle = [&] {
        // Each cycle opens the UI once embedded and once as its own top-level window.
        for (const xcb_window_t p : {parent, xcb_window_t{0}}) {
            openUi(p);
            idle(2);
            closeUi();
        }
    };
    // Ten warm-up cycles run first, so one-time allocations are not counted against the 100 that
    // follow.
    for (int i = 0; i < 10; ++i)
        cycle();
    const size_t fds = openDescriptors();
    const long rss = residentKb();
    for (int i = 0; i < 100; ++i)
        cycle();
    EXPECT_EQ(openDescriptors(), fds);
    // 100 cycles may add less than 2048 kB of resident memory.
    EXPECT_LT(residentKb() - rss, 2048) << "kB grown over 100 cycles";
}

} // namespace
