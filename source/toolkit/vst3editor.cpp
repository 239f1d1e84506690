#include "toolkit/vst3editor.h"

#include "base/source/updatehandler.h"

namespace VSTGUI {

using namespace Steinberg;

VST3Editor::VST3Editor(Vst::EditController* editController, UTF8StringPtr tmpl, UTF8StringPtr xml)
    : VSTGUIEditor(editController), templateName(tmpl ? tmpl : ""), xmlFile(xml ? xml : "")
{
    UpdateHandler::instance();
}

VST3Editor::~VST3Editor()
{
    stopRunLoop();
    closeFrame();
    for (auto& entry : paramChangeListeners)
        entry.second->release();
    paramChangeListeners.clear();
}

bool VST3Editor::open(void* parent, const PlatformType& type)
{
    CFrame* f = new CFrame(CRect(0, 0, getUnscaledWidth(), getUnscaledHeight()), this);
    frame = f;
    return f->open(parent, type);
}

void VST3Editor::close() { closeFrame(); }

void VST3Editor::closeFrame()
{
    if (CFrame* f = frame) {
        frame = nullptr;
        f->close();
    }
    // Controls unbind in their destructors; whatever is left belongs to
    // views that are gone.
    for (auto it = paramChangeListeners.begin(); it != paramChangeListeners.end();) {
        it->second->dropControls();
        it->second->release();
        it = paramChangeListeners.erase(it);
    }
}

void VST3Editor::onIdle()
{
    if (UpdateHandler* handler = UpdateHandler::instance(false))
        handler->triggerDeferedUpdates();
}

int32_t VST3Editor::getKnobMode() const { return Vst::EditController::getHostKnobMode(); }

ParameterChangeListener* VST3Editor::getParameterChangeListener(int32_t tag) const
{
    auto it = paramChangeListeners.find(tag);
    return it == paramChangeListeners.end() ? nullptr : it->second;
}

int32 PLUGIN_API VST3Editor::getBoundControlCount()
{
    int32 n = 0;
    for (auto& entry : paramChangeListeners)
        n += entry.second->hasControls() ? 1 : 0;
    return n;
}

void VST3Editor::valueChanged(CControl* control)
{
    if (ParameterChangeListener* l = getParameterChangeListener(control->getTag()))
        l->performEdit(control->getValueNormalized());
}

void VST3Editor::controlBeginEdit(CControl* control)
{
    if (ParameterChangeListener* l = getParameterChangeListener(control->getTag()))
        l->beginEdit();
}

void VST3Editor::controlEndEdit(CControl* control)
{
    if (ParameterChangeListener* l = getParameterChangeListener(control->getTag()))
        l->endEdit();
}

void VST3Editor::controlTagWillChange(CControl* control)
{
    auto it = paramChangeListeners.find(control->getTag());
    if (it == paramChangeListeners.end())
        return;
    it->second->removeControl(control);
    if (!it->second->hasControls()) {
        it->second->release();
        paramChangeListeners.erase(it);
    }
}

void VST3Editor::controlTagDidChange(CControl* control)
{
    const int32_t tag = control->getTag();
    if (tag < 0 || !getController())
        return;
    if (ParameterChangeListener* l = getParameterChangeListener(tag)) {
        l->addControl(control);
        return;
    }
    Vst::Parameter* parameter = getController()->getParameterObject(static_cast<Vst::ParamID>(tag));
    if (!parameter)
        return;
    auto* l = new ParameterChangeListener(getController(), parameter);
    l->addControl(control);
    paramChangeListeners[tag] = l;
}

} // namespace VSTGUI
