// What a frame asks of the editor that owns it.
#pragma once

#include <cstdint>

namespace VSTGUI {

class CFrame;

enum CKnobMode { kCircularMode = 0, kRelativCircularMode, kLinearMode };

class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    virtual void beginEdit(int32_t index) {}
    virtual void endEdit(int32_t index) {}
    virtual int32_t getKnobMode() const { return kCircularMode; }
    // Device pixels per frame unit for frames opened from now on.
    virtual double getContentScaleFactor() const { return 1.0; }
    CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;
};

} // namespace VSTGUI
