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
    // The host's menu for a parameter, at a point in frame coordinates;
    // false when the host offers none.
    virtual bool showParameterContextMenu(int32_t tag, double x, double y) { return false; }
    CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;
};

} // namespace VSTGUI
