#include "toolkit/vst3editor.h"

#include "base/source/updatehandler.h"
#include "pluginterfaces/vst/ivstcontextmenu.h"
#include "toolkit/cframe.h"

namespace VSTGUI {

using namespace Steinberg;

VST3Editor::VST3Editor(Vst::EditController* editController, UTF8StringPtr tmpl, UTF8StringPtr xml)
    : VSTGUIEditor(editController), templateName(tmpl ? tmpl : ""), xmlFile(xml ? xml : "")
{
    UpdateHandler::instance();
    // The editor's thread is the one that opens it (startUpdateTimer).
    const int32 count = editController ? editController->getParameterCount() : 0;
    for (int32 i = 0; i < count; ++i) {
        Vst::ParameterInfo info{};
        if (editController->getParameterInfo(i, info) == kResultOk)
            slotTags.push_back(static_cast<int32_t>(info.id));
    }
    updateQueue = std::make_unique<ParameterUpdateQueue>(slotTags.size());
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
    bindToCallingThread();
    CFrame* f = new CFrame(CRect(0, 0, getUnscaledWidth(), getUnscaledHeight()), this);
    frame = f;
    startUpdateTimer();
    return f->open(parent, type);
}

void VST3Editor::startUpdateTimer()
{
    if (Linux::IRunLoop* loop = X11::getCurrentRunLoop())
        updateTimer.startTimer(loop, kUpdateRate, [this] { onUpdateTimer(); });
}

void VST3Editor::onUpdateTimer()
{
    updateQueue->drain([this](size_t slot, double value) {
        if (ParameterChangeListener* l = getParameterChangeListener(slotTags[slot]))
            l->applyValue(value);
    });
}

bool VST3Editor::showParameterContextMenu(int32_t tag, double x, double y)
{
    Vst::EditController* ec = getController();
    if (!ec || !ec->getComponentHandler() || tag < 0)
        return false;
    FUnknownPtr<Vst::IComponentHandler3> handler(ec->getComponentHandler());
    if (!handler)
        return false;
    // The host's menu may run its own loop and close this view meanwhile.
    IPtr<VST3Editor> self(this);
    Vst::ParamID id = static_cast<Vst::ParamID>(tag);
    IPtr<Vst::IContextMenu> menu = owned(handler->createContextMenu(this, &id));
    if (!menu)
        return false;
    // The host places the menu in the view's device pixels.
    const double scale = getContentScaleFactor();
    menu->popup(static_cast<UCoord>(x * scale), static_cast<UCoord>(y * scale));
    return true;
}

void VST3Editor::close() { closeFrame(); }

void VST3Editor::closeFrame()
{
    updateTimer.stop();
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
    // Only this editor's own parameters: another instance's editor may run
    // on another thread, and the handler's queue-wide delivery is not safe
    // from two threads at once. Only while new bindings wait for their
    // first value: each look takes references the host's threads may be
    // taking too.
    UpdateHandler* handler = UpdateHandler::instance(false);
    if (!handler || deferredRounds <= 0)
        return;
    --deferredRounds;
    std::vector<Vst::Parameter*> parameters;
    for (auto& entry : paramChangeListeners)
        parameters.push_back(entry.second->getParameter());
    for (Vst::Parameter* parameter : parameters)
        handler->triggerDeferedUpdates(parameter);
}

int32_t VST3Editor::getKnobMode() const { return Vst::EditController::getHostKnobMode(); }

ParameterChangeListener* VST3Editor::getParameterChangeListener(int32_t tag) const
{
    auto it = paramChangeListeners.find(tag);
    return it == paramChangeListeners.end() ? nullptr : it->second;
}

int32 PLUGIN_API VST3Editor::getBoundControlCount()
{
    auto held = holdAgainstOwnThread();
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
    size_t slot = slotTags.size();
    for (size_t i = 0; i < slotTags.size(); ++i)
        if (slotTags[i] == tag)
            slot = i;
    auto* l = new ParameterChangeListener(getController(), parameter, updateQueue.get(), slot, uiThread);
    l->addControl(control);
    paramChangeListeners[tag] = l;
    // Its first value comes deferred, at the next idle round.
    deferredRounds = 1;
}

} // namespace VSTGUI
