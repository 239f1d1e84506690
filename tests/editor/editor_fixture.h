// A registered parameter table, a controller and an editor whose knob
// bitmaps are loaded as during open(), for building single units.
#pragma once

#include <gtest/gtest.h>

#include "editor/my_vst3_editor.h"
#include "params/param_spec.h"
#include "plugin/plug_controller.h"
#include "shell/registry.h"

namespace editor_test {

// Bound to the test's thread, as opening it on this thread would.
class BoundEditor : public VSTGUI::CMyVST3Editor {
public:
    explicit BoundEditor(Steinberg::HelloWorld::PlugController* c) : CMyVST3Editor(c, "view", "")
    {
        bindToCallingThread();
    }
};

class EditorUnitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!is_registered()) {
            ASSERT_EQ(register_all(), 0);
            mark_registered();
        }
        controller = new Steinberg::HelloWorld::PlugController();
        ASSERT_EQ(controller->initialize(nullptr), Steinberg::kResultOk);
        editor = new BoundEditor(controller);
        frame = new VSTGUI::CFrame(VSTGUI::CRect(0, 0, 710, 256), editor);
    }
    void TearDown() override
    {
        frame->forget();
        editor->release();
        controller->terminate();
        controller->release();
    }

    // A copy of the record with the given current normalised value.
    CParamSpec record(const char* shortId, float current)
    {
        CParamSpec r = *find_param_spec(shortId);
        r.currentValue = current;
        return r;
    }

    VSTGUI::CBitmap* bitmap(const char* name)
    {
        auto* b = new VSTGUI::CBitmap(VSTGUI::CResourceDescription(name));
        bitmaps.push_back(b);
        return b;
    }

    ~EditorUnitTest() override
    {
        for (auto* b : bitmaps)
            b->forget();
    }

    Steinberg::HelloWorld::PlugController* controller = nullptr;
    VSTGUI::CMyVST3Editor* editor = nullptr;
    VSTGUI::CFrame* frame = nullptr;
    std::vector<VSTGUI::CBitmap*> bitmaps;
};

} // namespace editor_test
