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
    // The host's menu for a parameter, at a point in frame coordinates;
    // false when the host offers none.
    virtual bool showParameterContextMenu(int32_t tag, double x, double y) { return false; }
    CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame = nullptr;
};

} // namespace VSTGUI
