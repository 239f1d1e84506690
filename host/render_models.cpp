#include "render_models.h"

#include <cctype>

namespace {

const char* const kModelNames[kRenderModelCount] = {
    "Rirer Odo", "Rusty Tin", "Cosmic Interference", "Cosmic Defect", "Pixel Dancer",
};

std::string folded(const std::string& text)
{
    std::string key;
    for (unsigned char c : text) {
        if (c == ' ' || c == '-' || c == '_')
            continue;
        key += static_cast<char>(std::tolower(c));
    }
    return key;
}

} // namespace

const char* render_model_name(int model)
{
    if (model < 0 || model >= kRenderModelCount)
        return nullptr;
    return kModelNames[model];
}

int render_find_model(const std::string& text)
{
    if (text.size() == 1 && text[0] >= '0' && text[0] < '0' + kRenderModelCount)
        return text[0] - '0';
    const std::string key = folded(text);
    if (key.empty())
        return -1;
    for (int m = 0; m < kRenderModelCount; ++m) {
        if (folded(kModelNames[m]) == key)
            return m;
    }
    return -1;
}
