// The plug-in's editor window, built in code when the host opens it.
#pragma once

#include "toolkit/cbitmap.h"
#include "toolkit/ctextlabel.h"
#include "toolkit/vst3editor.h"

namespace Steinberg {
namespace HelloWorld {
class PlugController;
}
} // namespace Steinberg

namespace VSTGUI {

class CMyVST3Editor : public VST3Editor {
public:
    static constexpr int32_t kWidth = 710;
    static constexpr int32_t kHeight = 256;

    CMyVST3Editor(Steinberg::HelloWorld::PlugController* controller, UTF8StringPtr templateName,
                  UTF8StringPtr xmlFile);
    ~CMyVST3Editor() override;

    bool open(void* parent, const PlatformType& type = PlatformType::kDefaultNative) override;
    void close() override;
    void beginEdit(int32_t index) override;
    void endEdit(int32_t index) override;
    void valueChanged(CControl* control) override;
    // The controller's: host calls into it and the editor's own thread meet one at a time.
    std::recursive_mutex& editLock() override;

    // Read by the knob groups while open() runs.
    const CPoint& getDisplaySize() const { return displaySize; }
    const CPoint& getLabelSize() const { return labelSize; }
    CBitmap* getKnobBitmapBig() const { return knobBitmapBig; }
    CBitmap* getKnobBitmapMiddle() const { return knobBitmapMiddle; }
    CBitmap* getKnobBitmapSmall() const { return knobBitmapSmall; }

protected:
    // Also reaps the link's finished children.
    void onUpdateTimer() override;

private:
    // What the host face says about how it runs us; shown only while it says something.
    void showHostNote();

    CTextLabel* hostNote = nullptr;
    CPoint displaySize{50, 20};
    CPoint labelSize{70, 15};
    CBitmap* knobBitmapBig = nullptr;
    CBitmap* knobBitmapMiddle = nullptr;
    CBitmap* knobBitmapSmall = nullptr;
    Steinberg::HelloWorld::PlugController* controller;
};

} // namespace VSTGUI
