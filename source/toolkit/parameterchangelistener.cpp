#include "toolkit/parameterchangelistener.h"

#include <algorithm>

#include "base/source/updatehandler.h"

namespace VSTGUI {

using namespace Steinberg;

ParameterChangeListener::ParameterChangeListener(Vst::EditController* ec, Vst::Parameter* p)
    : controller(ec), parameter(p)
{
    // Dependencies need the process-wide update handler.
    UpdateHandler::instance();
    controller->addRef();
    parameter->addRef();
    parameter->addDependent(this);
    // The first update of the controls comes through the deferred queue.
    parameter->deferUpdate();
}

ParameterChangeListener::ParameterChangeListener(Vst::EditController* ec, Vst::Parameter* p,
                                                 ParameterUpdateQueue* q, size_t s, std::thread::id ui)
    : ParameterChangeListener(ec, p)
{
    queue = q;
    slot = s;
    uiThread = ui;
}

ParameterChangeListener::~ParameterChangeListener()
{
    parameter->removeDependent(this);
    // A pending deferred update must not outlive the last dependent.
    if (UpdateHandler* handler = UpdateHandler::instance(false)) {
        if (handler->countDependencies(parameter) == 0)
            handler->cancelUpdates(parameter);
    }
    parameter->release();
    controller->release();
}

void ParameterChangeListener::addControl(CControl* control)
{
    if (containsControl(control))
        return;
    controls.push_back(control);
    // A reset before the first update already lands on the right default.
    control->setDefaultValue(static_cast<float>(parameter->getInfo().defaultNormalizedValue));
}

void ParameterChangeListener::removeControl(CControl* control)
{
    controls.erase(std::remove(controls.begin(), controls.end(), control), controls.end());
}

bool ParameterChangeListener::containsControl(CControl* control) const
{
    return std::find(controls.begin(), controls.end(), control) != controls.end();
}

void ParameterChangeListener::beginEdit() { controller->beginEdit(parameter->getInfo().id); }

void ParameterChangeListener::endEdit() { controller->endEdit(parameter->getInfo().id); }

void ParameterChangeListener::performEdit(Vst::ParamValue value)
{
    const Vst::ParamID id = parameter->getInfo().id;
    controller->setParamNormalized(id, value);
    controller->performEdit(id, value);
}

void PLUGIN_API ParameterChangeListener::update(FUnknown* changedUnknown, int32 message)
{
    if (message != IDependent::kChanged || !changedUnknown)
        return;
    // The controls, the frame and cairo belong to the editor's thread.
    if (queue && std::this_thread::get_id() != uiThread)
        queue->post(slot, parameter->getNormalized());
    else
        updateControlValue(parameter->getNormalized());
}

void ParameterChangeListener::updateControlValue(Vst::ParamValue value)
{
    const Vst::ParameterInfo& info = parameter->getInfo();
    const bool readOnly = (info.flags & Vst::ParameterInfo::kIsReadOnly) != 0;
    const std::vector<CControl*> current = controls;
    for (CControl* c : current) {
        if (!containsControl(c))
            continue;
        c->setMin(0.f);
        c->setMax(1.f);
        c->setDefaultValue(static_cast<float>(info.defaultNormalizedValue));
        if (!readOnly)
            c->setMouseEnabled(true);
        c->setValueNormalized(static_cast<float>(value));
        c->invalid();
    }
}

} // namespace VSTGUI
