// Memory running out while the host gets the factory or creates either
// class: an error code or null, never an exception, nothing left behind.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <pluginterfaces/gui/iplugview.h>

#include "plugin_loader.h"
#include "support/allocation_interposer.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr int kMaxSweep = 5000;

// Runs step with the allocations from the failFrom-th on failing, for
// failFrom = 0, 1, ... until a run meets no failure; step returns whether
// it succeeded. A failed run must leave no allocation behind. Returns the
// number of runs that met a failure.
template <typename Step>
int sweep(Step step)
{
    int failFrom = 0;
    for (; failFrom < kMaxSweep; ++failFrom) {
        resetAllocationCount();
        failAllocationsFrom(failFrom);
        countAllocations(true);
        const bool succeeded = step();
        countAllocations(false);
        failAllocationsFrom(-1);
        if (failedAllocationCount() == 0) {
            EXPECT_TRUE(succeeded) << "no allocation failed";
            return failFrom;
        }
        EXPECT_FALSE(succeeded) << "allocation " << failFrom << " failed";
        EXPECT_EQ(liveAllocationCount(), 0) << "allocation " << failFrom << " failed";
    }
    ADD_FAILURE() << "the step never completed";
    return failFrom;
}

// An instance of the class, or null after checking that the factory
// answered as it must when memory runs out.
void* createOrRefuse(IPluginFactory* factory, const PClassInfo& info, const TUID iid)
{
    void* object = &object;
    const tresult result = factory->createInstance(info.cid, iid, &object);
    if (result == kResultOk)
        return object;
    EXPECT_EQ(result, kOutOfMemory);
    EXPECT_EQ(object, nullptr);
    return nullptr;
}

class OutOfMemory : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        module = host::PluginModule::open(TRUMBLEX44_BUNDLE, error);
        ASSERT_TRUE(module) << error;
        ASSERT_EQ(module->factory()->getClassInfo(0, &processorInfo), kResultOk);
        ASSERT_EQ(module->factory()->getClassInfo(1, &controllerInfo), kResultOk);
        // Lazily built process-wide state is made once before counting.
        auto instance = host::PluginInstance::create(*module, error);
        ASSERT_TRUE(instance) << error;
    }

    std::unique_ptr<host::PluginModule> module;
    PClassInfo processorInfo;
    PClassInfo controllerInfo;
};

TEST_F(OutOfMemory, CreatingTheProcessorGivesAnErrorAndFreesWhatWasBuilt)
{
    IPluginFactory* factory = module->factory();
    const int failures = sweep([&] {
        auto* component = static_cast<IComponent*>(createOrRefuse(factory, processorInfo, IComponent::iid));
        if (!component)
            return false;
        component->release();
        return true;
    });
    // The processor and its engine's many blocks.
    EXPECT_GT(failures, 20);
}

TEST_F(OutOfMemory, CreatingAndInitialisingTheControllerGivesAnErrorAndFreesWhatWasBuilt)
{
    IPluginFactory* factory = module->factory();
    const int failures = sweep([&] {
        auto* controller =
            static_cast<IEditController*>(createOrRefuse(factory, controllerInfo, IEditController::iid));
        if (!controller)
            return false;
        const tresult initialised = controller->initialize(nullptr);
        if (initialised != kResultOk)
            EXPECT_EQ(initialised, kOutOfMemory);
        else
            EXPECT_EQ(controller->getParameterCount(), 10); // the nine and the bypass
        controller->terminate();
        controller->release();
        return initialised == kResultOk;
    });
    EXPECT_GT(failures, 9);
}

TEST_F(OutOfMemory, InitialisingTheProcessorGivesAnErrorAndFreesWhatWasBuilt)
{
    IPluginFactory* factory = module->factory();
    const int failures = sweep([&] {
        auto* component = static_cast<IComponent*>(createOrRefuse(factory, processorInfo, IComponent::iid));
        if (!component)
            return false;
        const tresult initialised = component->initialize(nullptr);
        if (initialised != kResultOk) {
            EXPECT_EQ(initialised, kOutOfMemory);
        }
        component->terminate();
        component->release();
        return initialised == kResultOk;
    });
    EXPECT_GT(failures, 20);
}

TEST_F(OutOfMemory, CreatingTheEditorViewGivesNullAndFreesWhatWasBuilt)
{
    unsetenv("DISPLAY");
    IPluginFactory* factory = module->factory();
    auto* controller = static_cast<IEditController*>(createOrRefuse(factory, controllerInfo, IEditController::iid));
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    // The first view builds process-wide helpers once.
    IPlugView* first = controller->createView(ViewType::kEditor);
    ASSERT_NE(first, nullptr);
    first->release();
    const int failures = sweep([&] {
        IPlugView* view = controller->createView(ViewType::kEditor);
        if (!view)
            return false;
        ViewRect size;
        EXPECT_EQ(view->getSize(&size), kResultTrue);
        view->release();
        return true;
    });
    EXPECT_GE(failures, 3);
    controller->terminate();
    controller->release();
}

// The first GetPluginFactory of a process, with memory running out.
TEST(OutOfMemoryFirstFactory, GetPluginFactoryGivesNullUntilItCanBuildTheFactory)
{
    void* handle = dlopen(host::bundle_library_path(TRUMBLEX44_BUNDLE).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    const int failures = sweep([&] {
        IPluginFactory* factory = getFactory();
        if (!factory)
            return false;
        EXPECT_EQ(factory->countClasses(), 2);
        factory->release();
        return true;
    });
    EXPECT_GE(failures, 1);
    dlclose(handle);
}


// ModuleEntry, which hosts call before anything else.
TEST(OutOfMemoryModuleEntry, ModuleEntryAnswersFalseOrTrueAndModuleExitFreesWhatItBuilt)
{
    void* handle = dlopen(host::bundle_library_path(TRUMBLEX44_BUNDLE).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto exit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(exit, nullptr);
    sweep([&] {
        if (!entry(handle))
            return false;
        IPluginFactory* factory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"))();
        const bool made = factory != nullptr;
        if (factory)
            factory->release();
        exit();
        return made;
    });
    dlclose(handle);
}

} // namespace
