#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include <base/source/fobject.h>
#include <pluginterfaces/vst/ivstcomponent.h>

#include "sdk/pluginfactory.h"

namespace {

using namespace Steinberg;

int liveObjects = 0;

// A component that counts its instances, to see the factory's references.
class CountedComponent : public FObject, public Vst::IComponent {
public:
    CountedComponent() { ++liveObjects; }
    ~CountedComponent() override { --liveObjects; }

    static FUnknown* create(void*) { return static_cast<Vst::IComponent*>(new CountedComponent()); }

    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API getControllerClassId(TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kNotImplemented; }
    int32 PLUGIN_API getBusCount(Vst::MediaType, Vst::BusDirection) override { return 0; }
    tresult PLUGIN_API getBusInfo(Vst::MediaType, Vst::BusDirection, int32, Vst::BusInfo&) override
    {
        return kNotImplemented;
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override
    {
        return kNotImplemented;
    }
    tresult PLUGIN_API setActive(TBool) override { return kResultOk; }
    tresult PLUGIN_API setState(IBStream*) override { return kNotImplemented; }
    tresult PLUGIN_API getState(IBStream*) override { return kNotImplemented; }

    OBJ_METHODS(CountedComponent, FObject)
    DEFINE_INTERFACES
        DEF_INTERFACE(IPluginBase)
        DEF_INTERFACE(Vst::IComponent)
    END_DEFINE_INTERFACES(FObject)
    REFCOUNT_METHODS(FObject)
};

FUnknown* createNothing(void*)
{
    return nullptr;
}

const TUID kFirst = INLINE_UID(0x11111111, 0x22222222, 0x33333333, 0x44444444);
const TUID kSecond = INLINE_UID(0x55555555, 0x66666666, 0x77777777, 0x88888888);

PClassInfo2 classInfo(const TUID cid, const char* name)
{
    return PClassInfo2(cid, PClassInfo::kManyInstances, "Audio Module Class", name, 1, "Fx", "Maker", "2.0.1",
                       "VST 3.6.9");
}

TEST(PluginFactory, RegistersEachClassIdOnce)
{
    CPluginFactory factory(PFactoryInfo("Vendor", "https://example.org", "mailto:a@example.org", 0));
    const PClassInfo2 first = classInfo(kFirst, "First");
    EXPECT_TRUE(factory.registerClass(&first, CountedComponent::create));
    EXPECT_FALSE(factory.registerClass(&first, CountedComponent::create));
    EXPECT_FALSE(factory.registerClass(static_cast<const PClassInfo2*>(nullptr), CountedComponent::create));
    const PClassInfo2 second = classInfo(kSecond, "Second");
    EXPECT_FALSE(factory.registerClass(&second, nullptr));
    EXPECT_EQ(factory.countClasses(), 1);
    EXPECT_TRUE(factory.isClassRegistered(FUID::fromTUID(kFirst)));
    EXPECT_FALSE(factory.isClassRegistered(FUID::fromTUID(kSecond)));

    // The factory information always claims Unicode strings.
    PFactoryInfo info;
    ASSERT_EQ(factory.getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Vendor");
    EXPECT_EQ(info.flags & PFactoryInfo::kUnicode, PFactoryInfo::kUnicode);
}

TEST(PluginFactory, ClassInformationInEveryForm)
{
    CPluginFactory factory(PFactoryInfo("Vendor", "", "", PFactoryInfo::kUnicode));
    const PClassInfo2 first = classInfo(kFirst, "First");
    ASSERT_TRUE(factory.registerClass(&first, CountedComponent::create));
    const PClassInfoW wide(kSecond, PClassInfo::kManyInstances, "Audio Module Class", u"Second", 1, "Fx", u"Maker",
                           u"2.0.1", u"VST 3.6.9");
    ASSERT_TRUE(factory.registerClass(&wide, CountedComponent::create));

    PClassInfo2 narrow;
    ASSERT_EQ(factory.getClassInfo2(1, &narrow), kResultOk);
    EXPECT_STREQ(narrow.name, "Second");
    EXPECT_STREQ(narrow.vendor, "Maker");
    EXPECT_STREQ(narrow.version, "2.0.1");
    EXPECT_STREQ(narrow.subCategories, "Fx");
    EXPECT_EQ(narrow.classFlags, 1u);

    PClassInfoW unicode;
    ASSERT_EQ(factory.getClassInfoUnicode(0, &unicode), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(unicode.name)), u"First");
    EXPECT_EQ(std::memcmp(unicode.cid, kFirst, sizeof(TUID)), 0);

    PClassInfo plain;
    EXPECT_EQ(factory.getClassInfo(2, &plain), kInvalidArgument);
    EXPECT_EQ(factory.getClassInfo2(-1, &narrow), kInvalidArgument);
    EXPECT_EQ(factory.getClassInfoUnicode(0, nullptr), kInvalidArgument);
}

TEST(PluginFactory, TextsThatFillTheirFieldsAreCutSafely)
{
    CPluginFactory factory(PFactoryInfo("Vendor", "", "", 0));
    PClassInfo2 full = classInfo(kFirst, "");
    std::memset(full.name, 'n', sizeof(full.name));
    std::memset(full.sdkVersion, 'v', sizeof(full.sdkVersion));
    ASSERT_TRUE(factory.registerClass(&full, CountedComponent::create));
    PClassInfoW unicode;
    ASSERT_EQ(factory.getClassInfoUnicode(0, &unicode), kResultOk);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(unicode.name)).size(), 63u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(unicode.sdkVersion)).size(),
              static_cast<size_t>(PClassInfo2::kVersionSize - 1));
    EXPECT_EQ(unicode.classFlags, 1u);
}

TEST(PluginFactory, CreatedObjectsCarryExactlyTheCallersReference)
{
    CPluginFactory factory(PFactoryInfo("Vendor", "", "", 0));
    const PClassInfo2 first = classInfo(kFirst, "First");
    const PClassInfo2 second = classInfo(kSecond, "Second");
    ASSERT_TRUE(factory.registerClass(&first, CountedComponent::create));
    ASSERT_TRUE(factory.registerClass(&second, createNothing));

    Vst::IComponent* component = nullptr;
    ASSERT_EQ(factory.createInstance(kFirst, Vst::IComponent::iid, reinterpret_cast<void**>(&component)), kResultOk);
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(liveObjects, 1);
    component->release();
    EXPECT_EQ(liveObjects, 0);

    // An interface the class lacks: nothing handed out, nothing leaked.
    void* object = &object;
    EXPECT_EQ(factory.createInstance(kFirst, IPluginFactory::iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(liveObjects, 0);

    EXPECT_NE(factory.createInstance(kSecond, Vst::IComponent::iid, &object), kResultOk);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(factory.createInstance(nullptr, Vst::IComponent::iid, &object), kInvalidArgument);
}

TEST(PluginFactory, TheGlobalPointerDiesWithItsFactory)
{
    gPluginFactory = new CPluginFactory(PFactoryInfo("Vendor", "", "", 0));
    FUnknownPtr<IPluginFactory3> third(gPluginFactory);
    EXPECT_TRUE(third);
    third = nullptr;
    gPluginFactory->release();
    EXPECT_EQ(gPluginFactory, nullptr);
}

} // namespace
