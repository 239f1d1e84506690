// The editor's window against the reference pictures committed with the tests.
#pragma once

#include <string>

#include <pluginterfaces/gui/iplugview.h>

#include "gui_host.h"

namespace gui_test {

std::string referencePath(const std::string& name);

// Grabs the view's window with the pointer off the controls, keeps the
// picture as an artefact of that name and expects it to look like the
// reference of the same name.
void expectLikeReference(GuiHost& host, Steinberg::IPlugView* view, const std::string& name);
// The same for a picture at hand.
void expectPictureLikeReference(GuiHost& host, cairo_surface_t* picture, const std::string& name);

} // namespace gui_test
