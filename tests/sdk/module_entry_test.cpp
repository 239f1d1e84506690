#include <string>

#include <gtest/gtest.h>

#include "sdk/linuxmain.h"

namespace {

int initCalls = 0;
int deinitCalls = 0;
bool initResult = true;

} // namespace

bool InitModule()
{
    ++initCalls;
    return initResult;
}

bool DeinitModule()
{
    ++deinitCalls;
    return true;
}

namespace {

TEST(ModuleEntry, InitialisesOnFirstEntryAndTearsDownOnLastExit)
{
    int handle = 0;
    EXPECT_FALSE(ModuleExit());
    EXPECT_TRUE(ModuleEntry(&handle));
    EXPECT_TRUE(ModuleEntry(&handle));
    EXPECT_EQ(initCalls, 1);
    EXPECT_EQ(moduleHandle, &handle);
    EXPECT_TRUE(ModuleExit());
    EXPECT_EQ(deinitCalls, 0);
    EXPECT_TRUE(ModuleExit());
    EXPECT_EQ(deinitCalls, 1);
    EXPECT_EQ(moduleHandle, nullptr);
    EXPECT_FALSE(ModuleExit());
}

TEST(ModuleEntry, AFailedInitialisationCanBeRetried)
{
    const int before = initCalls;
    initResult = false;
    EXPECT_FALSE(ModuleEntry(nullptr));
    initResult = true;
    EXPECT_TRUE(ModuleEntry(nullptr));
    EXPECT_EQ(initCalls, before + 2);
    EXPECT_TRUE(ModuleExit());
}

TEST(ModuleEntry, KnowsItsFolder)
{
    const std::string folder = Steinberg::getModuleFolder();
    EXPECT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), '/');
}

} // namespace
