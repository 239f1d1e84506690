// The five sound models by name. A host sees "Model" only as a number, so the
// names the editor's menu shows live here as well.
#pragma once

#include <string>

namespace host {

constexpr int kModelCount = 5;

const char* model_name(int model);

// Model number for a name or a number 0-4; -1 when nothing matches. Names match
// without regard to case, spaces, hyphens or underscores ("rirer-odo").
int find_model(const std::string& text);

} // namespace host
