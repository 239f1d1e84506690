// What users do to the knobs and menus beyond a plain click, with real X
// input: fine drags, the wheel, resets, the host's parameter menu, menus
// that close, and hosts that close the editor from inside its own events.
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <pluginterfaces/vst/ivstcontextmenu.h>

#include "gui_fixture.h"
#include "picture_check.h"

using namespace Steinberg;
using gui_test::EditorTest;

namespace {

// Where a knob sits in the editor window. Tests move the X pointer to its centre and grab the
// pixels of its value display's rectangle.
struct Knob {
    const char* name;
    Vst::ParamID id;
    int x, y;           // centre of the knob in the window
    int displayLeft;    // value display, 50 x 20 above the knob
    int displayTop;
};

// The ids do not follow array order: entry 1 is Mix (id 0) and entry 2 is Volume (id 2), which the
// tests pick by index.
const Knob kKnobs[] = {
    {"Intensity", 1, 62, 178, 37, 122},  {"Mix", 0, 144, 178, 119, 122},   {"Volume", 2, 226, 178, 201, 122},
    {"Frequency", 5, 358, 147, 333, 60}, {"Res N", 3, 501, 165, 476, 97}, {"Res W", 4, 620, 165, 595, 97},
};

constexpr Vst::ParamID kModelId = 8;
constexpr int kMenuX = 124;
constexpr int kMenuY = 73;
// The vertical centre of a model popup entry, with entries 18 pixels apart: entry 0 gives 96,
// entry 2 gives 132.
int modelEntryY(int entry) { return 86 + 1 + entry * 18 + 9; }
constexpr int kInfoX = 688;
constexpr int kInfoY = 22;
// The colour the probe points read while a popup is open; tests take any other colour as closed.
constexpr uint32_t kPopupGrey = 0xF8F8F8;

// xdotool takes every argument as a string.
std::string str(int v) { return std::to_string(v); }

// Splits one parameter's events into gestures, checking that each is the
// nested begin/begin ... end/end the editor sends, and returns the values
// sent in each.
std::vector<std::vector<double>> gestures(const std::vector<host::EditEvent>& events)
{
    std::vector<std::vector<double>> out;
    // Each gesture uses up two begins, any run of performs and two ends. For example, B B P(0.6)
    // P(0.7) E E B B E E gives {{0.6, 0.7}, {}}.
    size_t i = 0;
    while (i < events.size()) {
        EXPECT_TRUE(i + 1 < events.size() && events[i].kind == host::EditEvent::kBegin &&
                    events[i + 1].kind == host::EditEvent::kBegin)
            << "gesture at event " << i << " opens with two begins";
        // The index moves on by two even when the check fails, so the loop always ends.
        i += 2;
        std::vector<double> values;
        while (i < events.size() && events[i].kind == host::EditEvent::kPerform)
            values.push_back(events[i++].value);
        EXPECT_TRUE(i + 1 < events.size() && events[i].kind == host::EditEvent::kEnd &&
                    events[i + 1].kind == host::EditEvent::kEnd)
            << "gesture ending at event " << i << " closes with two ends";
        i += 2;
        out.push_back(values);
    }
    return out;
}

// The window's pixels of a knob's value display.
std::vector<uint32_t> displayPixels(gui_test::GuiHost& host, IPlugView* view, const Knob& k)
{
    VSTGUI::IEditorInspection* inspection = host.inspect(view);
    // If the grab fails the vector stays empty, which changedPixels reports as -1.
    cairo_surface_t* shot = host.grabWindow(inspection->getWindowId());
    inspection->release();
    std::vector<uint32_t> pixels;
    if (!shot)
        return pixels;
    // Row by row over the 50 x 20 display: 1000 pixels.
    for (int y = k.displayTop; y < k.displayTop + 20; ++y)
        for (int x = k.displayLeft; x < k.displayLeft + 50; ++x)
            pixels.push_back(gui_test::pixelAt(shot, x, y));
    cairo_surface_destroy(shot);
    return pixels;
}

int changedPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // -1 stands for sizes that differ or for no pixels at all. It passes neither a "more than 20"
    // check nor an "exactly 0" check.
    if (a.size() != b.size() || a.empty())
        return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

uint32_t windowPixel(gui_test::GuiHost& host, IPlugView* view, int x, int y)
{
    VSTGUI::IEditorInspection* inspection = host.inspect(view);
    cairo_surface_t* shot = host.grabWindow(inspection->getWindowId());
    inspection->release();
    // A failed grab gives 0, which differs from kPopupGrey.
    if (!shot)
        return 0;
    const uint32_t p = gui_test::pixelAt(shot, x, y);
    cairo_surface_destroy(shot);
    return p;
}

void moveTo(gui_test::GuiHost& host, int x, int y)
{
    // The move is skipped when pointerAt returns true. --sync makes xdotool wait until the pointer
    // has actually moved.
    if (!host.pointerAt(x, y))
        host.xdotool({"mousemove", "--sync", str(x), str(y)});
}

double defaultOf(gui_test::GuiHost& host, Vst::ParamID id)
{
    Vst::ParameterInfo info{};
    host.controller()->getParameterInfo(static_cast<int32>(id), info);
    return info.defaultNormalizedValue;
}

} // namespace

TEST_F(EditorTest, ShiftPressedOrReleasedMidDragReanchorsWithoutAJump)
{
    struct Case {
        double start;
        int normalSteps;   // 5-pixel moves up before Shift
        double afterNormal;
    };
    // The second case is the reported one: a drag that ran into the top,
    // then Shift and a small move must not fall back below it.
    const Case cases[] = {{0.5, 4, 0.6}, {0.8, 8, 1.0}};
    for (const Case& c : cases) {
        // The start value is set before the editor opens, and the events are cleared, so only this
        // drag's gestures are counted.
        host.controller()->setParamNormalized(0, c.start);
        host.handler()->events.clear();
        IPlugView* view = openEditor();
        ASSERT_NE(view, nullptr);
        // 178 is the Mix knob's centre; each move below goes 5 pixels up or down.
        int y = 178;
        moveTo(host, 144, y);
        host.xdotool({"mousedown", "1"});
        for (int i = 0; i < c.normalSteps; ++i)
            host.xdotool({"mousemove", "--sync", "144", str(y -= 5)});
        // Three 5-pixel moves up with Shift held, then two moves down after it is released.
        host.xdotool({"keydown", "shift"});
        for (int i = 0; i < 3; ++i)
            host.xdotool({"mousemove", "--sync", "144", str(y -= 5)});
        host.xdotool({"keyup", "shift"});
        for (int i = 0; i < 2; ++i)
            host.xdotool({"mousemove", "--sync", "144", str(y += 5)});
        host.xdotool({"mouseup", "1"});

        const auto all = gestures(host.eventsFor(0));
        ASSERT_EQ(all.size(), 1u) << c.start;
        const std::vector<double>& values = all[0];
        ASSERT_FALSE(values.empty());
        // One 5-pixel step is 0.025 of the travel without Shift, 0.0025 with it.
        double previous = c.start;
        for (double v : values) {
            // No single step may move further than one unshifted step. A fall back when Shift is
            // pressed or released would be larger than that.
            EXPECT_LE(std::abs(v - previous), 0.025 + 1e-4) << "from " << previous << " to " << v;
            previous = v;
        }
        // First case: 0.5 + 4 × 0.025 = 0.6, plus 0.0075 gives 0.6075, minus 0.05 gives 0.5575.
        // Second case: 0.8 + 8 × 0.025 is clamped at 1.0, 1.0075 is clamped back to 1.0, and minus
        // 0.05 gives 0.95.
        const double expected = std::min(1.0, c.afterNormal + 3 * 0.0025) - 2 * 0.025;
        EXPECT_NEAR(host.controller()->getParamNormalized(0), expected, 1e-3) << c.start;
        closeEditor(view);
    }
}

TEST_F(EditorTest, WheelOnEveryKnobStepsAHundredthOrAThousandthAsOneGesture)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    for (const Knob& k : kKnobs) {
        host.controller()->setParamNormalized(k.id, 0.5);
        host.handler()->events.clear();
        moveTo(host, k.x, k.y);
        // Button 4 is wheel up and button 5 is wheel down. From 0.5 the notches go to 0.51, 0.5,
        // 0.49, and then 0.491 with Shift.
        host.xdotool({"click", "4"});
        EXPECT_NEAR(host.controller()->getParamNormalized(k.id), 0.51, 1e-6) << k.name;
        host.xdotool({"click", "5"});
        host.xdotool({"click", "5"});
        EXPECT_NEAR(host.controller()->getParamNormalized(k.id), 0.49, 1e-6) << k.name;
        // One xdotool call runs the chained commands, so Shift is held for exactly this notch.
        host.xdotool({"keydown", "shift", "click", "4", "keyup", "shift"});
        EXPECT_NEAR(host.controller()->getParamNormalized(k.id), 0.491, 1e-6) << k.name;
        const auto all = gestures(host.eventsFor(k.id));
        // Each notch must be its own gesture carrying exactly one value.
        ASSERT_EQ(all.size(), 4u) << k.name;
        const double sent[] = {0.51, 0.5, 0.49, 0.491};
        for (size_t i = 0; i < 4; ++i) {
            ASSERT_EQ(all[i].size(), 1u) << k.name << " notch " << i;
            EXPECT_NEAR(all[i][0], sent[i], 1e-6) << k.name << " notch " << i;
        }
    }
    // At the top the wheel goes no further.
    host.controller()->setParamNormalized(2, 1.0);
    host.handler()->events.clear();
    moveTo(host, kKnobs[2].x, kKnobs[2].y);
    host.xdotool({"click", "4"});
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(2), 1.0);
    // Whatever the editor sends at the top must stay at or below 1.0.
    for (const auto& g : gestures(host.eventsFor(2)))
        for (double v : g)
            EXPECT_LE(v, 1.0);
    closeEditor(view);
}

TEST_F(EditorTest, WheelShowsTheKnobsValueBriefly)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    const Knob& mix = kKnobs[1];
    // The display is captured before any notch, while it is hidden, as the reference.
    const std::vector<uint32_t> hidden = displayPixels(host, view, mix);
    moveTo(host, mix.x, mix.y);
    host.xdotool({"click", "4"});
    EXPECT_GT(changedPixels(displayPixels(host, view, mix), hidden), 20) << "the value shows after a notch";
    // Polls for up to 10 seconds until the display matches the hidden pixels exactly again.
    EXPECT_TRUE(host.loop()->runUntil([&] { return changedPixels(displayPixels(host, view, mix), hidden) == 0; },
                                      std::chrono::seconds(10)))
        << "and hides again";
    closeEditor(view);
}

TEST_F(EditorTest, WheelStepsTheModelMenuAndDoesNothingElsewhere)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    host.handler()->events.clear();
    moveTo(host, kMenuX, kMenuY);
    // Each notch moves the model by 0.25. Down from 0 gives 0.25, then 0.5; up gives 0.25, then 0,
    // and a further notch up at 0 sends nothing. That makes the four gestures counted below.
    host.xdotool({"click", "5"});
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(kModelId), 0.25);
    host.xdotool({"click", "5"});
    host.xdotool({"click", "4"});
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(kModelId), 0.25);
    // Above the first model there is nothing to step to.
    host.xdotool({"click", "4"});
    host.xdotool({"click", "4"});
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(kModelId), 0.0);
    const auto all = gestures(host.eventsFor(kModelId));
    ASSERT_EQ(all.size(), 4u) << "one gesture per notch that changes the model";
    const double sent[] = {0.25, 0.5, 0.25, 0.0};
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(all[i].size(), 1u);
        EXPECT_DOUBLE_EQ(all[i][0], sent[i]);
    }
    // The point (45, 100) lies inside the model popup when it is open.
    EXPECT_NE(windowPixel(host, view, 45, 100), kPopupGrey) << "the wheel opens no popup";

    // The info menu, the preset row, the logo and the bare panel ignore it.
    host.handler()->events.clear();
    // The info menu, the preset row, the logo and the bare panel. Notches up and down at each must
    // produce no event at all.
    for (const auto& p : std::vector<std::pair<int, int>>{{kInfoX, kInfoY}, {600, 70}, {380, 30}, {20, 240}}) {
        moveTo(host, p.first, p.second);
        host.xdotool({"click", "4"});
        host.xdotool({"click", "5"});
    }
    EXPECT_TRUE(host.handler()->events.empty());
    closeEditor(view);
}

TEST_F(EditorTest, DoubleClickAndCtrlClickResetToTheDefaultAndHideTheValueOnRelease)
{
    struct Case {
        const char* name;
        std::vector<std::string> press;
        size_t gestureCount; // a double-click's first press is a drag that moved nothing
    };
    const Case cases[] = {
        {"double-click", {"click", "--repeat", "2", "--delay", "80", "1"}, 2},
        {"ctrl+click", {"keydown", "ctrl", "click", "1", "keyup", "ctrl"}, 1},
    };
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    for (const Case& c : cases) {
        for (const Knob& k : kKnobs) {
            const double d = defaultOf(host, k.id);
            // The value is moved to the far side of its default, so a reset is a visible change.
            host.controller()->setParamNormalized(k.id, d < 0.5 ? 0.9 : 0.1);
            // Lets the event loop run so the editor takes the new value before the press.
            host.loop()->runFor(std::chrono::milliseconds(50));
            moveTo(host, k.x, k.y);
            const std::vector<uint32_t> hidden = displayPixels(host, view, k);
            host.handler()->events.clear();
            host.xdotool(c.press);
            EXPECT_NEAR(host.controller()->getParamNormalized(k.id), d, 1e-6) << c.name << " " << k.name;
            const auto all = gestures(host.eventsFor(k.id));
            ASSERT_EQ(all.size(), c.gestureCount) << c.name << " " << k.name;
            // A double-click's first gesture carries no value; the reset arrives in the second
            // gesture.
            if (c.gestureCount == 2) {
                EXPECT_TRUE(all.front().empty()) << c.name << " " << k.name;
            }
            ASSERT_EQ(all.back().size(), 1u) << c.name << " " << k.name;
            EXPECT_NEAR(all.back()[0], d, 1e-6) << c.name << " " << k.name;
            // After the release the display must match the pixels taken before the press exactly.
            EXPECT_EQ(changedPixels(displayPixels(host, view, k), hidden), 0) << c.name << " " << k.name << ": value hidden after release";
        }
    }
    // Two clicks further apart than the double-click time are two clicks.
    const Knob& mix = kKnobs[1];
    host.controller()->setParamNormalized(mix.id, 0.9);
    moveTo(host, mix.x, mix.y);
    // With the clicks 700 ms apart, neither single click may move or reset the value at 0.9.
    host.xdotool({"click", "--repeat", "2", "--delay", "700", "1"});
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(mix.id), 0.9);
    closeEditor(view);
}

namespace {

// A host's component handler that offers a context menu per parameter and
// writes down what was asked of it.
class MenuHandler : public host::RecordingComponentHandler, public Vst::IComponentHandler3 {
public:
    // What the editor asked for, and where popup was called. The coordinates stay -1 until popup
    // runs.
    struct Request {
        Vst::ParamID id;
        bool viewGiven;
        int popupX = -1;
        int popupY = -1;
    };

    // An empty menu that starts with one reference and deletes itself when its count drops to
    // zero.
    class Menu : public Vst::IContextMenu {
    public:
        explicit Menu(Request* r) : request(r) {}
        virtual ~Menu() = default;
        int32 PLUGIN_API getItemCount() override { return 0; }
        tresult PLUGIN_API getItem(int32, Item&, Vst::IContextMenuTarget**) override { return kResultFalse; }
        tresult PLUGIN_API addItem(const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
        tresult PLUGIN_API removeItem(const Item&, Vst::IContextMenuTarget*) override { return kResultOk; }
        tresult PLUGIN_API popup(UCoord x, UCoord y) override
        {
            // This writes through a pointer into the handler's requests vector. The tests reserve
            // room for 16 requests so that pointer stays valid.
            request->popupX = x;
            request->popupY = y;
            // The hook is copied when the menu is created, so changing the handler's hook later
            // affects only menus created afterwards.
            if (onPopup)
                onPopup();
            return kResultOk;
        }
        std::function<void()> onPopup;
        tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
        uint32 PLUGIN_API addRef() override { return ++refCount; }
        uint32 PLUGIN_API release() override
        {
            if (--refCount == 0) {
                delete this;
                return 0;
            }
            return refCount;
        }

    private:
        Request* request;
        uint32 refCount = 1;
    };

    Vst::IContextMenu* PLUGIN_API createContextMenu(IPlugView* plugView, const Vst::ParamID* paramID) override
    {
        // A null parameter is recorded as 0xFFFFFFFF; viewGiven records whether a view was passed.
        requests.push_back({paramID ? *paramID : 0xFFFFFFFFu, plugView != nullptr});
        auto* menu = new Menu(&requests.back());
        menu->onPopup = onPopup;
        return menu;
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override
    {
        // Answering for IComponentHandler3 is how the editor finds the menu interface. Every other
        // iid goes to the recording handler.
        if (FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler3::iid)) {
            addRef();
            *obj = static_cast<Vst::IComponentHandler3*>(this);
            return kResultOk;
        }
        return RecordingComponentHandler::queryInterface(iid, obj);
    }
    // Both bases declare FUnknown's counting, so both are routed to the recording handler's single
    // count.
    uint32 PLUGIN_API addRef() override { return RecordingComponentHandler::addRef(); }
    uint32 PLUGIN_API release() override { return RecordingComponentHandler::release(); }

    std::vector<Request> requests;
    // What the host does while its menu is up.
    std::function<void()> onPopup;
};

} // namespace

TEST_F(EditorTest, RightClickOnAKnobAsksTheHostForThatParametersMenuAtThePointer)
{
    auto* handler = new MenuHandler();
    // Reserving room keeps the Request pointers held by the menus valid as long as there are no
    // more than 16 requests.
    handler->requests.reserve(16);
    // The handler is installed before the editor opens, and the test's own handler is put back
    // before this one is released.
    host.controller()->setComponentHandler(handler);
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    for (const Knob& k : kKnobs) {
        moveTo(host, k.x, k.y);
        // Button 3 is the right button.
        host.xdotool({"click", "3"});
        ASSERT_FALSE(handler->requests.empty()) << k.name;
        const MenuHandler::Request& r = handler->requests.back();
        EXPECT_EQ(r.id, k.id) << k.name;
        EXPECT_TRUE(r.viewGiven) << k.name;
        // The menu must pop up at the knob's centre, where the pointer is.
        EXPECT_EQ(r.popupX, k.x) << k.name;
        EXPECT_EQ(r.popupY, k.y) << k.name;
    }
    // Exactly one request per knob.
    EXPECT_EQ(handler->requests.size(), 6u);
    // The right-click edits nothing.
    for (const auto& e : handler->events)
        EXPECT_NE(e.kind, host::EditEvent::kPerform);
    // Nothing on the menus or the panel.
    moveTo(host, kMenuX, kMenuY);
    host.xdotool({"click", "3"});
    moveTo(host, 20, 240);
    host.xdotool({"click", "3"});
    // Right-clicks on the model menu and on the panel add no request.
    EXPECT_EQ(handler->requests.size(), 6u);
    closeEditor(view);
    host.controller()->setComponentHandler(host.handler());
    handler->release();
}

// A host may close the editor while its parameter menu runs: nothing of the
// editor is touched after that, and a new editor works.
TEST_F(EditorTest, AHostThatClosesTheEditorFromItsParameterMenuLosesNothing)
{
    auto* handler = new MenuHandler();
    handler->requests.reserve(16);
    host.controller()->setComponentHandler(handler);
    for (const Knob& k : kKnobs) {
        IPlugView* view = openEditor();
        ASSERT_NE(view, nullptr);
        bool closed = false;
        // The editor is removed while its popup call to the host is still on the stack.
        handler->onPopup = [&] {
            closed = true;
            EXPECT_EQ(view->removed(), kResultOk);
        };
        moveTo(host, k.x, k.y);
        host.xdotool({"click", "3"});
        // Lets any deferred work run after the removal.
        host.loop()->runFor(std::chrono::milliseconds(100));
        handler->onPopup = nullptr;
        EXPECT_TRUE(closed) << k.name;
        // Removal must leave no event handler or timer registered with the loop.
        EXPECT_EQ(host.loop()->eventHandlerCount(), 0u) << k.name;
        EXPECT_EQ(host.loop()->timerCount(), 0u) << k.name;
        // Finishes the teardown a host does after removed().
        view->setFrame(nullptr);
        view->release();
        // Moving the pointer away makes the next moveTo to this knob really move instead of being
        // skipped.
        moveTo(host, 700, 700);
    }
    host.controller()->setComponentHandler(host.handler());
    handler->release();

    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    host.handler()->events.clear();
    moveTo(host, kKnobs[1].x, kKnobs[1].y);
    host.xdotool({"click", "4"});
    // A new editor still turns one wheel notch into one gesture.
    EXPECT_EQ(gestures(host.eventsFor(kKnobs[1].id)).size(), 1u);
    closeEditor(view);
}

TEST_F(EditorTest, RightClickWithoutTheHostsMenuInterfaceOnlyShowsTheValue)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    const Knob& volume = kKnobs[2];
    const std::vector<uint32_t> hidden = displayPixels(host, view, volume);
    moveTo(host, volume.x, volume.y);
    host.xdotool({"click", "3"});
    // With only the test's recording handler installed, the right-click shows the value and sends
    // no perform event.
    EXPECT_GT(changedPixels(displayPixels(host, view, volume), hidden), 20);
    for (const auto& e : host.handler()->events)
        EXPECT_NE(e.kind, host::EditEvent::kPerform);
    closeEditor(view);
}

TEST_F(EditorTest, EscapeAndClicksOutsideCloseTheMenusWithoutAChange)
{
    struct Menu {
        const char* name;
        int x, y;           // where to click to open it
        int probeX, probeY; // a point inside its popup
    };
    // The probe points lie inside each popup while it is open.
    const Menu menus[] = {{"model", kMenuX, kMenuY, 45, 100}, {"info", kInfoX, kInfoY, 706, 40}};
    struct Closer {
        const char* name;
        std::function<void(gui_test::GuiHost&)> act;
    };
    const Closer closers[] = {
        {"Escape", [](gui_test::GuiHost& h) { h.xdotool({"key", "Escape"}); }},
        {"click in the editor", [](gui_test::GuiHost& h) { h.click(20, 240); }},
        {"click outside the editor", [](gui_test::GuiHost& h) { h.click(900, 600); }},
    };
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    for (const Menu& m : menus) {
        for (const Closer& c : closers) {
            host.handler()->events.clear();
            // The popup is closed before the click, open after it, and closed again after each
            // closer.
            EXPECT_NE(windowPixel(host, view, m.probeX, m.probeY), kPopupGrey) << m.name << " " << c.name;
            host.click(m.x, m.y);
            EXPECT_EQ(windowPixel(host, view, m.probeX, m.probeY), kPopupGrey) << m.name << " popup open";
            c.act(host);
            EXPECT_NE(windowPixel(host, view, m.probeX, m.probeY), kPopupGrey) << m.name << " closed by " << c.name;
            EXPECT_TRUE(host.handler()->events.empty()) << m.name << " " << c.name << " changes nothing";
        }
    }
    // No closer chose an entry, so the model stays at its first entry.
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(kModelId), 0.0);
    closeEditor(view);
}

TEST_F(EditorTest, AMenuClosesWhenItsGrabEndsBecauseTheHostHidesTheEditor)
{
    xcb_window_t window = 0;
    IPlugView* view = openEditor(&window);
    ASSERT_NE(view, nullptr);
    host.handler()->events.clear();
    host.click(kMenuX, kMenuY);
    ASSERT_EQ(windowPixel(host, view, 45, 100), kPopupGrey);
    // Hiding the window for 300 ms ends the popup's grab. Once the window is mapped again, the
    // popup must be gone and nothing must have been sent.
    xcb_unmap_window(host.connection(), window);
    xcb_flush(host.connection());
    host.loop()->runFor(std::chrono::milliseconds(300));
    xcb_map_window(host.connection(), window);
    xcb_flush(host.connection());
    host.loop()->runFor(std::chrono::milliseconds(300));
    EXPECT_NE(windowPixel(host, view, 45, 100), kPopupGrey);
    EXPECT_TRUE(host.handler()->events.empty());
    // It opens and chooses as before.
    host.click(kMenuX, kMenuY);
    // Entry 2 maps to 0.5; each entry adds 0.25.
    host.click(kMenuX, modelEntryY(2));
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(kModelId), 0.5);
    closeEditor(view);
}

TEST_F(EditorTest, PressOnTheMenuDragToAnEntryAndReleaseChoosesIt)
{
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    moveTo(host, kMenuX, kMenuY);
    host.xdotool({"mousedown", "1"});
    // The drag passes over entry 1 and is released on entry 3. Only the entry under the release is
    // sent: one gesture with 0.75.
    host.xdotool({"mousemove", "--sync", str(kMenuX), str(modelEntryY(1))});
    host.xdotool({"mousemove", "--sync", str(kMenuX), str(modelEntryY(3))});
    host.xdotool({"mouseup", "1"});
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(kModelId), 0.75);
    const auto all = gestures(host.eventsFor(kModelId));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], std::vector<double>{0.75});
    EXPECT_NE(windowPixel(host, view, 45, 100), kPopupGrey) << "the popup closed";

    // A plain click still leaves the popup open for a second click.
    host.click(kMenuX, kMenuY);
    EXPECT_EQ(windowPixel(host, view, 45, 100), kPopupGrey);
    host.click(kMenuX, modelEntryY(1));
    EXPECT_DOUBLE_EQ(host.controller()->getParamNormalized(kModelId), 0.25);
    closeEditor(view);
}

TEST_F(EditorTest, AHostThatClosesTheEditorFromInsideItsOwnEventLosesNothing)
{
    struct Case {
        const char* name;
        host::EditEvent::Kind closeOn;
        std::vector<std::string> input;
    };
    const Knob& mix = kKnobs[1];
    // The press and release cases close on the click's begin and end. The drag moves 20 pixels up,
    // and the wheel case closes on the notch's perform.
    const Case cases[] = {
        {"press", host::EditEvent::kBegin, {"click", "1"}},
        {"release", host::EditEvent::kEnd, {"click", "1"}},
        {"drag", host::EditEvent::kPerform,
         {"mousedown", "1", "mousemove", "--sync", str(mix.x), str(mix.y - 20), "mouseup", "1"}},
        {"wheel", host::EditEvent::kPerform, {"click", "4"}},
    };
    for (const Case& c : cases) {
        IPlugView* view = openEditor();
        ASSERT_NE(view, nullptr);
        bool closed = false;
        // The closed flag limits removal to the first matching event, so removed() is called only
        // once.
        host.handler()->onEvent = [&](const host::EditEvent& e) {
            if (!closed && e.kind == c.closeOn) {
                closed = true;
                EXPECT_EQ(view->removed(), kResultOk);
            }
        };
        moveTo(host, mix.x, mix.y);
        host.xdotool(c.input);
        host.loop()->runFor(std::chrono::milliseconds(100));
        host.handler()->onEvent = nullptr;
        EXPECT_TRUE(closed) << c.name;
        EXPECT_EQ(host.loop()->eventHandlerCount(), 0u) << c.name;
        EXPECT_EQ(host.loop()->timerCount(), 0u) << c.name;
        view->setFrame(nullptr);
        view->release();
        moveTo(host, 700, 700);
    }
    // Another editor opens and works afterwards.
    IPlugView* view = openEditor();
    ASSERT_NE(view, nullptr);
    host.handler()->events.clear();
    moveTo(host, mix.x, mix.y);
    host.xdotool({"click", "4"});
    EXPECT_EQ(gestures(host.eventsFor(mix.id)).size(), 1u);
    closeEditor(view);
}
