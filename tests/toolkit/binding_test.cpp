// The editor's binding of controls to the controller's parameter objects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/source/updatehandler.h"
#include "pluginterfaces/base/ustring.h"
#include "public.sdk/source/vst/vsteditcontroller.h"
#include "toolkit/vst3editor.h"

using namespace VSTGUI;
using namespace Steinberg;

namespace {

class TestController : public Vst::EditController {
public:
    TestController()
    {
        parameters.addParameter(new Vst::RangeParameter(USTRING("Gain"), 0, nullptr, -20, 20, 0));
        auto* readOnly = new Vst::Parameter(USTRING("Meter"), 1, nullptr, 0.25, 0, Vst::ParameterInfo::kIsReadOnly);
        parameters.addParameter(readOnly);
    }
    tresult beginEdit(Vst::ParamID id) override { log.push_back("begin " + std::to_string(id)); return kResultOk; }
    tresult performEdit(Vst::ParamID id, Vst::ParamValue v) override
    {
        log.push_back("perform " + std::to_string(id) + " " + std::to_string(v));
        return kResultOk;
    }
    tresult endEdit(Vst::ParamID id) override { log.push_back("end " + std::to_string(id)); return kResultOk; }
    std::vector<std::string> log;
};

void flushDeferred() { UpdateHandler::instance()->triggerDeferedUpdates(); }

// Bound to the test's thread, as opening it on this thread would.
struct BoundEditor : VST3Editor {
    explicit BoundEditor(Vst::EditController* c) : VST3Editor(c, "view", "") { bindToCallingThread(); }
};

struct Fixture : ::testing::Test {
    void SetUp() override
    {
        controller = new TestController();
        editor = new BoundEditor(controller);
    }
    void TearDown() override
    {
        editor->release();
        controller->release();
    }
    TestController* controller = nullptr;
    VST3Editor* editor = nullptr;
};

} // namespace

TEST_F(Fixture, BindingSetsRangeDefaultAndValueOnceDeferredThenOnEveryChange)
{
    CControl control(CRect(0, 0, 10, 10), editor, 0);
    control.setMin(-5);
    control.setMax(5);
    control.setValue(3);
    controller->setParamNormalized(0, 0.75);
    editor->controlTagDidChange(&control);
    EXPECT_FLOAT_EQ(control.getValue(), 3.f) << "nothing happens before the deferred update";

    flushDeferred();
    EXPECT_FLOAT_EQ(control.getMin(), 0.f);
    EXPECT_FLOAT_EQ(control.getMax(), 1.f);
    EXPECT_FLOAT_EQ(control.getDefaultValue(), 0.5f);
    EXPECT_FLOAT_EQ(control.getValue(), 0.75f);

    controller->setParamNormalized(0, 0.125);
    EXPECT_FLOAT_EQ(control.getValue(), 0.125f) << "changes arrive at once";

    editor->controlTagWillChange(&control);
    EXPECT_EQ(editor->getParameterChangeListener(0), nullptr);
    controller->setParamNormalized(0, 0.9);
    EXPECT_FLOAT_EQ(control.getValue(), 0.125f) << "unbound controls stay";
}

TEST_F(Fixture, ReadOnlyParametersLeaveTheMouseAloneAndUnknownTagsAreNotBound)
{
    CControl meter(CRect(0, 0, 10, 10), editor, 1);
    meter.setMouseEnabled(false);
    CControl orphan(CRect(0, 0, 10, 10), editor, 42);
    CControl untagged(CRect(0, 0, 10, 10), editor, -1);
    editor->controlTagDidChange(&meter);
    editor->controlTagDidChange(&orphan);
    editor->controlTagDidChange(&untagged);
    flushDeferred();
    EXPECT_FALSE(meter.getMouseEnabled());
    EXPECT_FLOAT_EQ(meter.getValue(), 0.25f);
    EXPECT_EQ(editor->getParameterChangeListener(42), nullptr);
    EXPECT_EQ(editor->getParameterChangeListener(-1), nullptr);
    EXPECT_EQ(editor->getBoundControlCount(), 1);
    editor->controlTagWillChange(&meter);
    editor->controlTagWillChange(&orphan);
    EXPECT_EQ(editor->getBoundControlCount(), 0);
}

TEST_F(Fixture, GestureOnBoundControlGivesOneBeginEndPairAroundThePerformEdit)
{
    CControl control(CRect(0, 0, 10, 10), editor, 0);
    editor->controlTagDidChange(&control);
    flushDeferred();
    control.beginEdit();
    control.setValue(0.25f);
    control.valueChanged();
    control.endEdit();
    // No frame here: only the binding's pair.
    const std::vector<std::string> expected = {"begin 0", "perform 0 0.250000", "end 0"};
    EXPECT_EQ(controller->log, expected);
    EXPECT_DOUBLE_EQ(controller->getParamNormalized(0), 0.25);
    editor->controlTagWillChange(&control);
}

TEST_F(Fixture, TwoControlsShareOneBindingUntilTheLastLeaves)
{
    CControl a(CRect(0, 0, 10, 10), editor, 0);
    CControl b(CRect(0, 0, 10, 10), editor, 0);
    editor->controlTagDidChange(&a);
    editor->controlTagDidChange(&b);
    controller->setParamNormalized(0, 0.3);
    EXPECT_FLOAT_EQ(a.getValue(), 0.3f);
    EXPECT_FLOAT_EQ(b.getValue(), 0.3f);
    editor->controlTagWillChange(&a);
    EXPECT_NE(editor->getParameterChangeListener(0), nullptr);
    editor->controlTagWillChange(&b);
    EXPECT_EQ(editor->getParameterChangeListener(0), nullptr);
    // The deferred update queued for the binding must not outlive it.
    flushDeferred();
}

TEST_F(Fixture, KnobModeComesFromTheControllersProcessWideValue)
{
    controller->setKnobMode(Vst::kLinearMode);
    EXPECT_EQ(editor->getKnobMode(), kLinearMode);
    controller->setKnobMode(Vst::kCircularMode);
    EXPECT_EQ(editor->getKnobMode(), kCircularMode);
}

TEST_F(Fixture, ViewIsNotAttachedWithoutRunLoopOrForOtherPlatforms)
{
    EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_EQ(editor->isPlatformTypeSupported(kPlatformTypeHWND), kResultFalse);
    int dummy = 0;
    EXPECT_EQ(editor->attached(&dummy, kPlatformTypeHWND), kResultFalse);
    // No plug frame, so no run loop: refused before any window is made.
    EXPECT_EQ(editor->attached(&dummy, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(editor->getFrame(), nullptr);
    EXPECT_EQ(editor->removed(), kResultFalse);
}
