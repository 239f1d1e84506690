/*
 * Exercises the library's exported entry points and its plugin factory, mostly through the
 * PluginTest fixture, which has already opened the bundle and created one connected
 * processor/controller pair. The tests check which symbols are exported and that repeated init
 * entries leave a single set of parameters. They also cover the factory's reference count, its
 * rebuild after the last release, and each class's description under all three factory interfaces.
 * One test skips the fixture and uses dlopen to get the factory without any init entry. Class
 * index 0 is always the processor and index 1 the controller.
 */
#include <dlfcn.h>

#include <cstring>

#include <gtest/gtest.h>

#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ustring.h>

#include "plugin_fixture.h"

namespace integration {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

using FactoryTest = PluginTest;

// Converts an SDK UTF-16 string to a std::string for comparison; at most 256 units are read, and
// the zero-filled 256-byte buffer keeps the result terminated.
std::string narrow(const char16* text)
{
    char buffer[256] = {};
    // UString takes a non-const pointer, hence the const_cast.
    UString(const_cast<char16*>(text), 256).toAscii(buffer, sizeof(buffer));
    return buffer;
}

TEST_F(FactoryTest, ExportsTheEntryPoints)
{
    // Each of the five names must resolve; streaming the name into the expectation identifies a
    // missing one in the failure message.
    for (const char* name : {"GetPluginFactory", "InitDll", "ExitDll", "ModuleEntry", "ModuleExit"})
        EXPECT_NE(module->symbol(name), nullptr) << name;
    // Nothing of the implementation leaks out of the library.
    EXPECT_EQ(module->symbol("initialise_plugin"), nullptr);
    EXPECT_EQ(module->symbol("register_all"), nullptr);

    // The fixture's loader has already entered the module, so these calls stack on its entry; two
    // InitDll calls and one ExitDll must all report success.
    auto initDll = reinterpret_cast<bool (*)()>(module->symbol("InitDll"));
    auto exitDll = reinterpret_cast<bool (*)()>(module->symbol("ExitDll"));
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(exitDll());
}

TEST_F(FactoryTest, RepeatedInitEntriesRegisterOnce)
{
    // InitDll twice and ModuleEntry once, on top of the loader's entry, then one ModuleExit; had
    // any of them registered again, a freshly created instance would see extra parameters.
    auto initDll = reinterpret_cast<bool (*)()>(module->symbol("InitDll"));
    auto entry = reinterpret_cast<bool (*)(void*)>(module->symbol("ModuleEntry"));
    auto exitProc = reinterpret_cast<bool (*)()>(module->symbol("ModuleExit"));
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(initDll());
    EXPECT_TRUE(entry(nullptr));
    EXPECT_TRUE(exitProc());

    // A second registration would have appended a second set of parameters.
    instance.reset();
    // On failure create writes its reason into error, which the assertion prints.
    std::string error;
    instance = host::PluginInstance::create(*module, error);
    ASSERT_TRUE(instance) << error;
    // Nine parameters plus the bypass, so indices 0 to kParamCount are valid and kParamCount + 1
    // is one past the end.
    EXPECT_EQ(controller()->getParameterCount(), kParamCount + 1);
    ParameterInfo info = {};
    EXPECT_EQ(controller()->getParameterInfo(kParamCount + 1, info), kInvalidArgument);
}

// A host that asks for the factory without calling any init entry first.
TEST(FactoryWithoutInitEntry, GivesTheRegisteredClasses)
{
    // RTLD_LOCAL keeps the library's symbols out of the global namespace; with no fixture, nothing
    // has called an init entry on this handle.
    void* handle = dlopen(host::bundle_library_path(TRUMBLEX44_BUNDLE).c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle, "GetPluginFactory"));
    ASSERT_NE(getFactory, nullptr);
    IPluginFactory* factory = getFactory();
    ASSERT_NE(factory, nullptr);
    // Index 1 is the controller, as ListsProcessorThenController checks.
    ASSERT_EQ(factory->countClasses(), 2);

    PClassInfo controllerInfo;
    ASSERT_EQ(factory->getClassInfo(1, &controllerInfo), kResultOk);
    IEditController* controller = nullptr;
    ASSERT_EQ(factory->createInstance(controllerInfo.cid, IEditController::iid, reinterpret_cast<void**>(&controller)),
              kResultOk);
    // A null host context is accepted, and the full list, nine plus the bypass with Mix first, is
    // present without any init entry.
    ASSERT_EQ(controller->initialize(nullptr), kResultOk);
    EXPECT_EQ(controller->getParameterCount(), kParamCount + 1);
    ParameterInfo info = {};
    ASSERT_EQ(controller->getParameterInfo(0, info), kResultOk);
    EXPECT_EQ(narrow(info.title), "Mix");

    PClassInfo processorInfo;
    ASSERT_EQ(factory->getClassInfo(0, &processorInfo), kResultOk);
    IComponent* component = nullptr;
    ASSERT_EQ(factory->createInstance(processorInfo.cid, IComponent::iid, reinterpret_cast<void**>(&component)),
              kResultOk);
    EXPECT_EQ(component->initialize(nullptr), kResultOk);
    // Teardown in reverse: each object is terminated and released, the reference from getFactory
    // is dropped, and only then is the library unloaded, since the objects' code lives in it.
    EXPECT_EQ(component->terminate(), kResultOk);
    component->release();
    EXPECT_EQ(controller->terminate(), kResultOk);
    controller->release();
    factory->release();
    dlclose(handle);
}

TEST_F(FactoryTest, FactoryInformation)
{
    PFactoryInfo info;
    // The flags must be exactly kUnicode, with no other bit set.
    ASSERT_EQ(module->factory()->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Quillmoth-Audio");
    EXPECT_STREQ(info.url, "https://www.quillmoth-audio.com");
    EXPECT_STREQ(info.email, "mailto:info@quillmoth-audio.com");
    EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
}

TEST_F(FactoryTest, TwoCallsGiveTheSameFactoryWithOneMoreReference)
{
    // A second GetPluginFactory returns the same object; addRef returns the new count, loader 1,
    // this call 2, addRef 3, and the two releases take it back to the loader's one.
    auto getFactory = reinterpret_cast<IPluginFactory* (*)()>(module->symbol("GetPluginFactory"));
    IPluginFactory* again = getFactory();
    EXPECT_EQ(again, module->factory());
    // The loader holds one reference, the second call added one: 3 after addRef.
    EXPECT_EQ(again->addRef(), 3u);
    again->release();
    again->release();
}

TEST_F(FactoryTest, AReleasedFactoryIsBuiltAfresh)
{
    instance.reset();
    // The loader held the only reference: the factory goes, and the next
    // GetPluginFactory must build a live one rather than revive it.
    ASSERT_TRUE(module->reacquireFactory());
    // The rebuilt factory must answer class queries and create a working pair, not merely be
    // non-null.
    EXPECT_EQ(module->factory()->countClasses(), 2);
    PClassInfo info;
    EXPECT_EQ(module->factory()->getClassInfo(0, &info), kResultOk);
    std::string error;
    EXPECT_TRUE(host::PluginInstance::create(*module, error)) << error;
}

TEST_F(FactoryTest, ModuleEntryAndExitPair)
{
    // After the loader's entry and this one, two exits succeed and a third, with nothing left
    // entered, returns false; entering again at the end restores the one entry the loader's own
    // exit undoes.
    auto entry = reinterpret_cast<bool (*)(void*)>(module->symbol("ModuleEntry"));
    auto exitProc = reinterpret_cast<bool (*)()>(module->symbol("ModuleExit"));
    // The loader entered once already.
    EXPECT_TRUE(entry(nullptr));
    EXPECT_TRUE(exitProc());
    EXPECT_TRUE(exitProc());
    EXPECT_FALSE(exitProc());
    // Entered again for the loader's own exit.
    EXPECT_TRUE(entry(nullptr));
}

TEST_F(FactoryTest, ListsProcessorThenController)
{
    IPluginFactory* factory = module->factory();
    ASSERT_EQ(factory->countClasses(), 2);
    // FUnknownPtr queries each interface; both must exist because the loop calls getClassInfo2 and
    // getClassInfoUnicode.
    FUnknownPtr<IPluginFactory2> factory2(factory);
    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory2);
    ASSERT_TRUE(factory3);

    struct Expected {
        const char* cid;
        const char* category;
        uint32 classFlags;
        const char* subCategories;
    };
    // Processor first, controller second; each cid string is parsed with FUID::fromString and
    // compared with the ID every info struct reports.
    const Expected expected[] = {
        {"5e0c71a2b9f84d6390d2a7c4e18b6f05", "Audio Module Class", 1, "Fx"},
        {"a3f58c1d07e94b2c8e6d15f9b2c47a80", "Component Controller Class", 0, ""},
    };
    // Each index is described three times, as PClassInfo, as PClassInfo2 with flags and
    // sub-categories, and as PClassInfoW, and ID, name and versions must agree across all three.
    for (int32 i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        FUID cid;
        ASSERT_TRUE(cid.fromString(expected[i].cid));

        PClassInfo info;
        ASSERT_EQ(factory->getClassInfo(i, &info), kResultOk);
        EXPECT_EQ(FUID::fromTUID(info.cid), cid);
        EXPECT_EQ(info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ(info.category, expected[i].category);
        EXPECT_STREQ(info.name, "TRUMBLEX44");

        PClassInfo2 info2;
        ASSERT_EQ(factory2->getClassInfo2(i, &info2), kResultOk);
        EXPECT_EQ(FUID::fromTUID(info2.cid), cid);
        EXPECT_STREQ(info2.category, expected[i].category);
        EXPECT_STREQ(info2.name, "TRUMBLEX44");
        EXPECT_EQ(info2.classFlags, expected[i].classFlags);
        EXPECT_STREQ(info2.subCategories, expected[i].subCategories);
        EXPECT_STREQ(info2.vendor, "");
        EXPECT_STREQ(info2.version, "1.0.0");
        EXPECT_STREQ(info2.sdkVersion, "VST 3.6.9");

        PClassInfoW infoW;
        ASSERT_EQ(factory3->getClassInfoUnicode(i, &infoW), kResultOk);
        EXPECT_EQ(FUID::fromTUID(infoW.cid), cid);
        EXPECT_EQ(narrow(infoW.name), "TRUMBLEX44");
        EXPECT_EQ(narrow(infoW.version), "1.0.0");
        EXPECT_EQ(narrow(infoW.sdkVersion), "VST 3.6.9");
        EXPECT_STREQ(infoW.subCategories, expected[i].subCategories);
    }
    // An index past the last class and a negative index are both refused.
    PClassInfo beyond;
    EXPECT_NE(factory->getClassInfo(2, &beyond), kResultOk);
    EXPECT_NE(factory->getClassInfo(-1, &beyond), kResultOk);
}

TEST_F(FactoryTest, CreatesEachClassUnderItsInterfaceAndNothingElse)
{
    IPluginFactory* factory = module->factory();
    PClassInfo processorInfo;
    PClassInfo controllerInfo;
    ASSERT_EQ(factory->getClassInfo(0, &processorInfo), kResultOk);
    ASSERT_EQ(factory->getClassInfo(1, &controllerInfo), kResultOk);

    // The processor created under IAudioProcessor must also answer IComponent, and its controller
    // class ID must equal the controller's listed cid byte for byte.
    IAudioProcessor* processor = nullptr;
    ASSERT_EQ(factory->createInstance(processorInfo.cid, IAudioProcessor::iid, reinterpret_cast<void**>(&processor)),
              kResultOk);
    ASSERT_NE(processor, nullptr);
    FUnknownPtr<IComponent> component(processor);
    EXPECT_TRUE(component);
    TUID controllerCid;
    ASSERT_EQ(component->getControllerClassId(controllerCid), kResultOk);
    EXPECT_EQ(std::memcmp(controllerCid, controllerInfo.cid, sizeof(TUID)), 0);
    processor->release();

    IEditController* controller = nullptr;
    ASSERT_EQ(factory->createInstance(controllerInfo.cid, IEditController::iid, reinterpret_cast<void**>(&controller)),
              kResultOk);
    ASSERT_NE(controller, nullptr);
    controller->release();

    // A controller is no audio processor; an unknown class ID makes nothing.
    void* object = &object;
    // object points at itself, a non-null value, so the check after each refused call shows the
    // factory wrote null into it.
    EXPECT_NE(factory->createInstance(controllerInfo.cid, IAudioProcessor::iid, &object), kResultOk);
    EXPECT_EQ(object, nullptr);
    // A zeroed TUID, which is neither of the two listed IDs, must be refused too and null the
    // output.
    TUID unknown = {};
    object = &object;
    EXPECT_NE(factory->createInstance(unknown, IComponent::iid, &object), kResultOk);
    EXPECT_EQ(object, nullptr);
}

} // namespace
} // namespace integration
