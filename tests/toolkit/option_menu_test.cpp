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
