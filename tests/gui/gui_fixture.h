// The fixture every GUI test starts from: a loaded bundle and an editor view.
#pragma once

#include <gtest/gtest.h>

#include "gui_host.h"

namespace gui_test {

class EditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(host.setUp(error)) << error;
    }

    // Opens a view in a new window of the editor's size; null on failure.
    Steinberg::IPlugView* openEditor(xcb_window_t* windowOut = nullptr)
    {
        Steinberg::IPlugView* view = host.createView();
        if (!view)
            return nullptr;
        const xcb_window_t window = host.createWindow(710, 256);
        if (windowOut)
            *windowOut = window;
        if (host.attach(view, window) != Steinberg::kResultOk) {
            view->release();
            return nullptr;
        }
        // Deferred parameter updates and the first drawing.
        host.loop()->runFor(std::chrono::milliseconds(400));
        return view;
    }

    void closeEditor(Steinberg::IPlugView* view)
    {
        EXPECT_EQ(view->removed(), Steinberg::kResultOk);
        view->setFrame(nullptr);
        view->release();
    }

    GuiHost host;
};

} // namespace gui_test
