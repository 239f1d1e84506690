// The views the editor's open() builds itself, looked at without a window:
// the knob groups' styles as the editor sets them, and units left out when
// their parameter record is missing.
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "editor/controls/my_knob_group.h"
#include "editor_fixture.h"

using namespace VSTGUI;
using editor_test::EditorUnitTest;

namespace {

// Builds the editor's frame; without a host run loop the window is not
// created, so open() reports false but leaves every view in place.
CFrame* buildFrame(CMyVST3Editor* editor)
{
    EXPECT_FALSE(editor->open(reinterpret_cast<void*>(static_cast<uintptr_t>(1)), PlatformType::kX11EmbedWindowID));
    return editor->getFrame();
}

void collect(CViewContainer* container, std::vector<MyKnobGroup*>& groups)
{
    for (int32_t i = 0; i < container->getNbViews(); ++i) {
        CView* v = container->getView(i);
        if (auto* g = dynamic_cast<MyKnobGroup*>(v))
            groups.push_back(g);
        else if (auto* c = dynamic_cast<CViewContainer*>(v))
            collect(c, groups);
    }
}

} // namespace

TEST_F(EditorUnitTest, TheEditorsOwnKnobGroupsCarryTheirFontsColoursAndLineWidths)
{
    CFrame* built = buildFrame(editor);
    ASSERT_NE(built, nullptr);
    std::vector<MyKnobGroup*> groups;
    collect(built, groups);
    ASSERT_EQ(groups.size(), 6u);
    const CColor black(0, 0, 0, 255);
    std::vector<std::string> titles;
    for (MyKnobGroup* g : groups) {
        MyKnob* knob = g->getKnob();
        CParamDisplay* display = g->getDisplay();
        CTextLabel* label = g->getLabel();
        const CParamSpec* record = nullptr;
        for (const char* id : {"Bal1", "GainIn1", "GainOut1", "Att1", "Rel1", "Freq1"})
            if (find_param_spec(id)->paramId == knob->getTag())
                record = find_param_spec(id);
        ASSERT_NE(record, nullptr) << knob->getTag();
        titles.push_back(label->getText());
        SCOPED_TRACE(record->title);

        EXPECT_EQ(knob->getColorHandle(), CColor(220, 0, 0, 255));
        EXPECT_EQ(knob->getColorShadowHandle(), kTransparentCColor);
        EXPECT_DOUBLE_EQ(knob->getHandleLineWidth(), 1.0);
        EXPECT_EQ(knob->getHandleBitmap(), nullptr);
        EXPECT_EQ(knob->getDisplay(), display);

        EXPECT_EQ(display->getFont(), kNormalFont);
        EXPECT_FLOAT_EQ(display->getMin(), record->minValue);
        EXPECT_FLOAT_EQ(display->getMax(), record->maxValue);
        EXPECT_EQ(display->getFrameColor(), kTransparentCColor);
        EXPECT_EQ(display->getBackColor(), kTransparentCColor);
        // Hidden until the knob is held, then in the display's own colour.
        EXPECT_EQ(display->getFontColor(), kTransparentCColor);
        EXPECT_TRUE(display->getTransparency());
        const CPoint centre = knob->localToFrame(knob->getViewSize().getCenter());
        built->dispatchMouseDown(centre, CButtonState(kLButton));
        EXPECT_EQ(display->getFontColor(), black);
        EXPECT_FALSE(display->getTransparency());
        built->dispatchMouseUp(centre, CButtonState(kLButton));
        EXPECT_EQ(display->getFontColor(), kTransparentCColor);

        EXPECT_EQ(label->getFont(), kNormalFont);
        EXPECT_EQ(label->getFontColor(), black);
        EXPECT_EQ(label->getFrameColor(), kTransparentCColor);
        EXPECT_EQ(label->getBackColor(), kTransparentCColor);
        EXPECT_EQ(label->getTextTruncateMode(), CTextLabel::kTruncateTail);
        EXPECT_EQ(label->getText(), record->title);
        EXPECT_TRUE(g->getTransparency());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Intensity", "Mix", "Volume", "Frequency", "Res N", "Res W"}));
    editor->close();
}

TEST_F(EditorUnitTest, AUnitWhoseParameterRecordIsMissingIsLeftOutAndTheRestIsBound)
{
    struct Case {
        const char* shortId;
        const char* missingClass;
        int32_t boundLeft; // of the nine parameters
    };
    const Case cases[] = {
        {"GainIn1", "MyMixerUnit", 6},
        {"Att1", "MySpectralUnit", 6},
        {"Model1", "CMyModelMenuUnit", 8},
        {"Save", "CPresetPanel", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shortId);
        CParamSpec* record = find_param_spec(c.shortId);
        ASSERT_NE(record, nullptr);
        char saved[sizeof record->shortId];
        std::memcpy(saved, record->shortId, sizeof saved);
        std::strcpy(record->shortId, "Gone");

        CFrame* built = buildFrame(editor);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(built->getNbViews(), 6);
        for (int32_t i = 0; i < built->getNbViews(); ++i) {
            const std::string name = typeid(*built->getView(i)).name();
            EXPECT_EQ(name.find(c.missingClass), std::string::npos) << name;
        }
        EXPECT_EQ(editor->getBoundControlCount(), c.boundLeft);
        std::vector<MyKnobGroup*> groups;
        collect(built, groups);
        for (MyKnobGroup* g : groups)
            EXPECT_NE(g->getKnob()->getTag(), record->paramId);
        editor->close();
        EXPECT_EQ(editor->getBoundControlCount(), 0);
        std::memcpy(record->shortId, saved, sizeof saved);
    }
}

// A host may make the view on one thread (a VST 2 host's probe) and open it
// on another: the opening thread is the editor's, where host values reach
// the controls at once; from any other they wait for the editor's timer.
TEST_F(EditorUnitTest, TheThreadThatOpensTheEditorIsItsThread)
{
    CMyVST3Editor* made = nullptr;
    std::thread([&] { made = new CMyVST3Editor(controller, "view", ""); }).join();
    ASSERT_NE(made, nullptr);
    CFrame* built = buildFrame(made);
    ASSERT_NE(built, nullptr);
    std::vector<MyKnobGroup*> groups;
    collect(built, groups);
    MyKnobGroup* release = nullptr;
    for (MyKnobGroup* g : groups)
        if (g->getKnob()->getTag() == 4)
            release = g;
    ASSERT_NE(release, nullptr);

    controller->setParamNormalized(4, 0.9);
    EXPECT_FLOAT_EQ(release->getKnob()->getValue(), 0.9f) << "on the editor's thread";
    std::thread([&] { controller->setParamNormalized(4, 0.1); }).join();
    EXPECT_FLOAT_EQ(release->getKnob()->getValue(), 0.9f) << "from another thread, not before the timer";
    made->close();
    made->release();
}
