#include "sdk/pluginfactory.h"

#include <cstring>
#include <new>

#include <pluginterfaces/base/ustring.h>

namespace Steinberg {

CPluginFactory* gPluginFactory = nullptr;

namespace {

// Bounded copies: the texts may fill their fields without a terminator.
void widen(char16* dst, const char8* src, int32 size)
{
    int32 i = 0;
    for (; i < size - 1 && src[i]; ++i)
        dst[i] = static_cast<char16>(static_cast<unsigned char>(src[i]));
    dst[i] = 0;
}

void copy8(char8* dst, const char8* src, int32 size)
{
    int32 i = 0;
    for (; i < size - 1 && src[i]; ++i)
        dst[i] = src[i];
    dst[i] = 0;
}

// The Unicode class information of an eight-bit one.
PClassInfoW widened(const PClassInfo2& a)
{
    PClassInfoW info;
    std::memcpy(info.cid, a.cid, sizeof(TUID));
    info.cardinality = a.cardinality;
    copy8(info.category, a.category, PClassInfo::kCategorySize);
    widen(info.name, a.name, PClassInfo::kNameSize);
    info.classFlags = a.classFlags;
    copy8(info.subCategories, a.subCategories, PClassInfo2::kSubCategoriesSize);
    widen(info.vendor, a.vendor, PClassInfo2::kVendorSize);
    widen(info.version, a.version, PClassInfo2::kVersionSize);
    widen(info.sdkVersion, a.sdkVersion, PClassInfo2::kVersionSize);
    return info;
}

// The eight-bit class information of a Unicode one (names are narrowed).
PClassInfo2 narrowed(const PClassInfoW& w)
{
    PClassInfo2 info;
    std::memcpy(info.cid, w.cid, sizeof(TUID));
    info.cardinality = w.cardinality;
    std::memcpy(info.category, w.category, sizeof(info.category));
    UString(const_cast<char16*>(w.name), PClassInfo::kNameSize).toAscii(info.name, PClassInfo::kNameSize);
    info.classFlags = w.classFlags;
    std::memcpy(info.subCategories, w.subCategories, sizeof(info.subCategories));
    UString(const_cast<char16*>(w.vendor), PClassInfo2::kVendorSize).toAscii(info.vendor, PClassInfo2::kVendorSize);
    UString(const_cast<char16*>(w.version), PClassInfo2::kVersionSize)
        .toAscii(info.version, PClassInfo2::kVersionSize);
    UString(const_cast<char16*>(w.sdkVersion), PClassInfo2::kVersionSize)
        .toAscii(info.sdkVersion, PClassInfo2::kVersionSize);
    return info;
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : factoryInfo(info)
{
    FUNKNOWN_CTOR
}

CPluginFactory::~CPluginFactory()
{
    if (gPluginFactory == this)
        gPluginFactory = nullptr;
    FUNKNOWN_DTOR
}

IMPLEMENT_REFCOUNT(CPluginFactory)

tresult PLUGIN_API CPluginFactory::queryInterface(const TUID _iid, void** obj)
{
    QUERY_INTERFACE(_iid, obj, IPluginFactory::iid, IPluginFactory)
    QUERY_INTERFACE(_iid, obj, IPluginFactory2::iid, IPluginFactory2)
    QUERY_INTERFACE(_iid, obj, IPluginFactory3::iid, IPluginFactory3)
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IPluginFactory)
    *obj = nullptr;
    return kNoInterface;
}

bool CPluginFactory::addEntry(const ClassEntry& entry)
{
    if (!entry.createFunc || isClassRegistered(FUID::fromTUID(entry.info8.cid)))
        return false;
    // The list grows on the heap; running out of memory is an answer, not an exception.
    try {
        classes.push_back(entry);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CPluginFactory::registerClass(const PClassInfo* info, FUnknownCreateFunc createFunc, void* context)
{
    if (!info)
        return false;
    PClassInfo2 info2;
    std::memcpy(info2.cid, info->cid, sizeof(TUID));
    info2.cardinality = info->cardinality;
    std::memcpy(info2.category, info->category, sizeof(info2.category));
    std::memcpy(info2.name, info->name, sizeof(info2.name));
    return registerClass(&info2, createFunc, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, FUnknownCreateFunc createFunc, void* context)
{
    if (!info)
        return false;
    ClassEntry entry;
    entry.info8 = *info;
    entry.info16 = widened(*info);
    entry.createFunc = createFunc;
    entry.context = context;
    return addEntry(entry);
}

bool CPluginFactory::registerClass(const PClassInfoW* info, FUnknownCreateFunc createFunc, void* context)
{
    if (!info)
        return false;
    ClassEntry entry;
    entry.info8 = narrowed(*info);
    entry.info16 = *info;
    entry.createFunc = createFunc;
    entry.context = context;
    return addEntry(entry);
}

bool CPluginFactory::isClassRegistered(const FUID& cid) const
{
    for (const ClassEntry& entry : classes)
        if (FUID::fromTUID(entry.info8.cid) == cid)
            return true;
    return false;
}

tresult PLUGIN_API CPluginFactory::getFactoryInfo(PFactoryInfo* info)
{
    if (!info)
        return kInvalidArgument;
    std::memcpy(info, &factoryInfo, sizeof(PFactoryInfo));
    return kResultOk;
}

int32 PLUGIN_API CPluginFactory::countClasses()
{
    return static_cast<int32>(classes.size());
}

tresult PLUGIN_API CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
{
    if (!info)
        return kInvalidArgument;
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    const PClassInfo2& source = classes[static_cast<size_t>(index)].info8;
    std::memcpy(info->cid, source.cid, sizeof(TUID));
    info->cardinality = source.cardinality;
    std::memcpy(info->category, source.category, sizeof(info->category));
    std::memcpy(info->name, source.name, sizeof(info->name));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
{
    if (!info)
        return kInvalidArgument;
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    std::memcpy(info, &classes[static_cast<size_t>(index)].info8, sizeof(PClassInfo2));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
{
    if (!info)
        return kInvalidArgument;
    if (index < 0 || index >= countClasses())
        return kInvalidArgument;
    std::memcpy(info, &classes[static_cast<size_t>(index)].info16, sizeof(PClassInfoW));
    return kResultOk;
}

tresult PLUGIN_API CPluginFactory::createInstance(FIDString cid, FIDString _iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !_iid)
        return kInvalidArgument;
    for (const ClassEntry& entry : classes) {
        if (std::memcmp(entry.info8.cid, cid, sizeof(TUID)) != 0)
            continue;
        FUnknown* instance = entry.createFunc(entry.context);
        if (!instance)
            return kOutOfMemory;
        // The creation reference is handed over through the queried interface.
        const tresult result = instance->queryInterface(_iid, obj);
        instance->release();
        if (result != kResultOk)
            *obj = nullptr;
        return result == kResultOk ? kResultOk : kNoInterface;
    }
    return kNoInterface;
}

tresult PLUGIN_API CPluginFactory::setHostContext(FUnknown* /*context*/)
{
    return kNotImplemented;
}

} // namespace Steinberg
