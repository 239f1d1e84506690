// The class factory a plug-in library hands to its host: the factory
// information and a list of classes, each with a create function.
#pragma once

#include <vector>

#include <pluginterfaces/base/ipluginbase.h>

namespace Steinberg {

using FUnknownCreateFunc = FUnknown* (*)(void* context);

class CPluginFactory;
// The library's one factory; cleared when that factory is destroyed, so the
// next GetPluginFactory builds a new one instead of reviving a dead one.
extern CPluginFactory* gPluginFactory;

class CPluginFactory : public IPluginFactory3 {
public:
    explicit CPluginFactory(const PFactoryInfo& info);
    virtual ~CPluginFactory();

    // False when the class ID is already registered, an argument is missing
    // or memory runs out.
    bool registerClass(const PClassInfo* info, FUnknownCreateFunc createFunc, void* context = nullptr);
    bool registerClass(const PClassInfo2* info, FUnknownCreateFunc createFunc, void* context = nullptr);
    bool registerClass(const PClassInfoW* info, FUnknownCreateFunc createFunc, void* context = nullptr);
    bool isClassRegistered(const FUID& cid) const;

    // IPluginFactory
    tresult PLUGIN_API getFactoryInfo(PFactoryInfo* info) SMTG_OVERRIDE;
    int32 PLUGIN_API countClasses() SMTG_OVERRIDE;
    tresult PLUGIN_API getClassInfo(int32 index, PClassInfo* info) SMTG_OVERRIDE;
    tresult PLUGIN_API createInstance(FIDString cid, FIDString _iid, void** obj) SMTG_OVERRIDE;
    // IPluginFactory2
    tresult PLUGIN_API getClassInfo2(int32 index, PClassInfo2* info) SMTG_OVERRIDE;
    // IPluginFactory3
    tresult PLUGIN_API getClassInfoUnicode(int32 index, PClassInfoW* info) SMTG_OVERRIDE;
    tresult PLUGIN_API setHostContext(FUnknown* context) SMTG_OVERRIDE;

    DECLARE_FUNKNOWN_METHODS

private:
    struct ClassEntry {
        PClassInfo2 info8;
        PClassInfoW info16;
        FUnknownCreateFunc createFunc;
        void* context;
    };

    bool addEntry(const ClassEntry& entry);

    PFactoryInfo factoryInfo;
    std::vector<ClassEntry> classes;
};

} // namespace Steinberg
