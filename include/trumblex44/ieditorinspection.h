// The plug-in's own extension of its editor view, reached through queryInterface:
// lets a test host or the command-line host look at an open editor.
#pragma once

#include "pluginterfaces/base/funknown.h"

namespace VSTGUI {

class IEditorInspection : public Steinberg::FUnknown {
public:
    // Draws the open frame offscreen into a PNG file; kResultFalse when closed.
    virtual Steinberg::tresult PLUGIN_API renderToPNG(Steinberg::FIDString path) = 0;
    // The X11 window of the open frame, 0 when closed.
    virtual Steinberg::uint32 PLUGIN_API getWindowId() = 0;
    // One line per child of the frame, bottom to top: "<class> <left> <top> <right> <bottom>".
    virtual Steinberg::tresult PLUGIN_API describeFrame(Steinberg::char8* buffer, Steinberg::int32 size) = 0;
    // Number of parameters that have controls bound to them.
    virtual Steinberg::int32 PLUGIN_API getBoundControlCount() = 0;
    // One line per control of the open frame, depth first in drawing order:
    // "<class> <tag> <value> <text>", where text is what a display or menu
    // shows and, for a segment row, "segment <selected index>".
    virtual Steinberg::tresult PLUGIN_API describeControls(Steinberg::char8* buffer, Steinberg::int32 size) = 0;

    static const Steinberg::FUID iid;
};

DECLARE_CLASS_IID(IEditorInspection, 0x6F2D1C3A, 0x94B84E17, 0xA5C20D9E, 0x3B7F6A51)

} // namespace VSTGUI
