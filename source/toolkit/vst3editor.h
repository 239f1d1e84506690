// A toolkit editor bound to a VST 3 edit controller: controls reach their
// parameters through their tags, and the idle timer delivers the deferred
// parameter updates.
#pragma once

#include <map>
#include <string>

#include "toolkit/ccontrol.h"
#include "toolkit/parameterchangelistener.h"
#include "toolkit/vstguieditor.h"

namespace VSTGUI {

class VST3Editor : public Steinberg::Vst::VSTGUIEditor, public IControlListener {
public:
    VST3Editor(Steinberg::Vst::EditController* editController, UTF8StringPtr templateName, UTF8StringPtr xmlFile);
    ~VST3Editor() override;

    // Without a description there is nothing to build: an empty frame.
    bool open(void* parent, const PlatformType& type = PlatformType::kDefaultNative) override;
    void close() override;
    void onIdle() override;

    void valueChanged(CControl* control) override;
    void controlBeginEdit(CControl* control) override;
    void controlEndEdit(CControl* control) override;
    void controlTagWillChange(CControl* control) override;
    void controlTagDidChange(CControl* control) override;

    int32_t getKnobMode() const override;

    Steinberg::int32 PLUGIN_API getBoundControlCount() override;
    ParameterChangeListener* getParameterChangeListener(int32_t tag) const;

protected:
    // Closes the frame and forgets every binding still left.
    void closeFrame();

private:
    std::map<int32_t, ParameterChangeListener*> paramChangeListeners;
    std::string templateName;
    std::string xmlFile;
};

} // namespace VSTGUI
