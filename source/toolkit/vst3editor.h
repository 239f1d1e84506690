// A toolkit editor bound to a VST 3 edit controller: controls reach their
// parameters through their tags, and the idle timer delivers the deferred
// parameter updates.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "toolkit/ccontrol.h"
#include "toolkit/parameterchangelistener.h"
#include "toolkit/parameterupdatequeue.h"
#include "toolkit/x11_run_loop.h"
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
    // Through the host's IComponentHandler3, when it offers one.
    bool showParameterContextMenu(int32_t tag, double x, double y) override;

    Steinberg::int32 PLUGIN_API getBoundControlCount() override;
    ParameterChangeListener* getParameterChangeListener(int32_t tag) const;

    static constexpr Steinberg::uint64 kUpdateRate = 16;

protected:
    // Closes the frame and forgets every binding still left.
    void closeFrame();
    // First thing in open: the thread that opens the editor is its thread
    // (or the editor's own thread, for a host without a run loop), and values
    // set on any other wait for the timer. Before the first open there is none.
    void bindToCallingThread() { uiThread = editorThreadId(); }
    // Called from open while the host's run loop is current.
    void startUpdateTimer();
    // Every kUpdateRate milliseconds while open, on the editor's thread.
    virtual void onUpdateTimer();

private:
    std::map<int32_t, ParameterChangeListener*> paramChangeListeners;
    // One slot per parameter of the controller, in the controller's order.
    std::unique_ptr<ParameterUpdateQueue> updateQueue;
    std::vector<int32_t> slotTags;
    std::thread::id uiThread;
    X11::RunLoopRegistration updateTimer;
    // Idle rounds that still deliver this editor's deferred updates.
    int deferredRounds = 0;
    std::string templateName;
    std::string xmlFile;
};

} // namespace VSTGUI
