// The option menu and the popup it draws inside the frame.
#include <gtest/gtest.h>

#include "test_support.h"
#include "toolkit/coptionmenu.h"

using namespace VSTGUI;
using toolkit_test::RecordingListener;

namespace {

struct MenuFixture : ::testing::Test {
    void SetUp() override
    {
        frame = new CFrame(CRect(0, 0, 300, 200), nullptr);
        menu = new COptionMenu(CRect(10, 10, 180, 35), &listener, 8);
        menu->addEntry("one");
        menu->addEntry("three");
        menu->addEntry("two", 1);
        menu->addEntry("off", -1, CMenuItem::kDisabled);
        frame->addView(menu);
    }
    void TearDown() override { frame->forget(); }
    RecordingListener listener;
    CFrame* frame = nullptr;
    COptionMenu* menu = nullptr;
};

} // namespace

TEST_F(MenuFixture, EntriesInsertAtTheirIndexAndTheTitleIsTheCurrentEntry)
{
    ASSERT_EQ(menu->getNbEntries(), 4);
    EXPECT_EQ(menu->getEntry(1)->getTitle(), "two");
    EXPECT_EQ(menu->getEntry(2)->getTitle(), "three");
    EXPECT_EQ(menu->getDisplayText(), "") << "no entry is current at first";
    EXPECT_TRUE(menu->setCurrent(2));
    EXPECT_EQ(menu->getDisplayText(), "three");
    EXPECT_FALSE(menu->setCurrent(9));
    EXPECT_EQ(menu->getCurrentIndex(), 2);
}

TEST_F(MenuFixture, PickingAnEntryRunsOneGestureAndClosesThePopup)
{
    frame->dispatchMouseDown(CPoint(20, 20), CButtonState(kLButton));
    ASSERT_TRUE(menu->isPopupOpen());
    CView* popup = frame->getModalView();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->getViewSize().top, 35) << "opens below the menu";

    // Rows are 18 pixels high after a one-pixel border; row 2 is "three".
    const CPoint third(20, 35 + 1 + 2 * 18 + 9);
    frame->dispatchMouseDown(third, CButtonState(kLButton));
    frame->dispatchMouseUp(third, CButtonState(kLButton));
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_EQ(frame->getModalView(), nullptr);
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    const std::vector<std::string> expected = {"begin 8", "value 2.000000", "end 8"};
    EXPECT_EQ(listener.log, expected);
}

TEST_F(MenuFixture, DisabledEntriesCannotBePickedAndAClickOutsideCloses)
{
    frame->dispatchMouseDown(CPoint(20, 20), CButtonState(kLButton));
    const CPoint disabled(20, 35 + 1 + 3 * 18 + 9);
    frame->dispatchMouseDown(disabled, CButtonState(kLButton));
    EXPECT_TRUE(menu->isPopupOpen());
    frame->dispatchMouseDown(CPoint(290, 190), CButtonState(kLButton));
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(MenuFixture, PopupFlipsAboveWhenThereIsNoRoomBelow)
{
    menu->setViewSize(CRect(10, 170, 180, 195));
    menu->setMouseableArea(CRect(10, 170, 180, 195));
    frame->dispatchMouseDown(CPoint(20, 180), CButtonState(kLButton));
    ASSERT_NE(frame->getModalView(), nullptr);
    EXPECT_EQ(frame->getModalView()->getViewSize().bottom, 170);
    menu->closePopup();
}

TEST_F(MenuFixture, EscapeAndLosingThePointerOrKeyboardCloseWithoutAChange)
{
    struct Closer {
        const char* name;
        void (*close)(CFrame*);
    };
    const Closer closers[] = {
        {"Escape", [](CFrame* f) {
             VstKeyCode key;
             key.virt = VKEY_ESCAPE;
             EXPECT_EQ(f->dispatchKeyDown(key), 1);
         }},
        {"focus lost", [](CFrame* f) { f->dispatchFocusLost(); }},
    };
    for (const Closer& c : closers) {
        frame->dispatchMouseDown(CPoint(20, 20), CButtonState(kLButton));
        frame->dispatchMouseUp(CPoint(20, 20), CButtonState(kLButton));
        ASSERT_TRUE(menu->isPopupOpen()) << c.name;
        VstKeyCode other;
        other.character = 'a';
        EXPECT_EQ(frame->dispatchKeyDown(other), -1) << "other keys leave it open";
        EXPECT_TRUE(menu->isPopupOpen()) << c.name;
        c.close(frame);
        EXPECT_FALSE(menu->isPopupOpen()) << c.name;
        EXPECT_EQ(frame->getModalView(), nullptr) << c.name;
    }
    EXPECT_TRUE(listener.log.empty());
}

TEST_F(MenuFixture, PressOnTheMenuDragAndReleaseOnAnEntryChoosesIt)
{
    const CPoint second(20, 35 + 1 + 1 * 18 + 9);
    frame->dispatchMouseDown(CPoint(20, 20), CButtonState(kLButton));
    frame->dispatchMouseMoved(second, CButtonState(kLButton));
    frame->dispatchMouseUp(second, CButtonState(kLButton));
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"begin 8", "value 1.000000", "end 8"}));

    // Released on the menu itself: a plain click, the popup stays for a choice.
    listener.log.clear();
    frame->dispatchMouseDown(CPoint(20, 20), CButtonState(kLButton));
    frame->dispatchMouseUp(CPoint(20, 20), CButtonState(kLButton));
    EXPECT_TRUE(menu->isPopupOpen());
    // Released on a disabled entry: nothing chosen.
    frame->dispatchMouseUp(CPoint(20, 35 + 1 + 3 * 18 + 9), CButtonState(kLButton));
    EXPECT_TRUE(menu->isPopupOpen());
    EXPECT_TRUE(listener.log.empty());
    menu->closePopup();
}

TEST_F(MenuFixture, TheWheelStepsOverEnabledEntriesOneGestureEachAndNotWhileOpen)
{
    menu->setCurrent(0);
    const CPoint on(20, 20);
    frame->dispatchMouseWheel(on, -1.f, CButtonState());
    frame->dispatchMouseWheel(on, -1.f, CButtonState());
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    // The last entry is disabled: there is nothing further down.
    frame->dispatchMouseWheel(on, -1.f, CButtonState());
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    frame->dispatchMouseWheel(on, 1.f, CButtonState());
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_EQ(listener.log, (std::vector<std::string>{"begin 8", "value 1.000000", "end 8", "begin 8", "value 2.000000",
                                                      "end 8", "begin 8", "value 1.000000", "end 8"}));
    listener.log.clear();
    frame->dispatchMouseDown(on, CButtonState(kLButton));
    // The open popup takes the wheel and does nothing with it.
    frame->dispatchMouseWheel(CPoint(20, 60), -1.f, CButtonState());
    frame->dispatchMouseWheel(on, -1.f, CButtonState());
    EXPECT_TRUE(menu->isPopupOpen());
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_TRUE(listener.log.empty());
    // Away from the menu the wheel finds no taker.
    menu->closePopup();
    EXPECT_FALSE(frame->dispatchMouseWheel(CPoint(250, 150), -1.f, CButtonState()));
}

TEST_F(MenuFixture, ClosingTheFrameClosesAnOpenPopupWithoutAChange)
{
    menu->remember();
    frame->dispatchMouseDown(CPoint(20, 20), CButtonState(kLButton));
    ASSERT_TRUE(menu->isPopupOpen());
    frame->remember();
    frame->close();
    EXPECT_FALSE(menu->isPopupOpen());
    EXPECT_TRUE(listener.log.empty());
    menu->forget();
}
