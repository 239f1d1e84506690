/*
 * Maps the model numbers 0 to 4 to the names in a fixed table and back. find_model accepts a
 * single digit, or a name compared after both sides are folded.
 */
#include "model_names.h"

#include <cctype>

namespace host {

namespace {

const char* const kModelNames[kModelCount] = {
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

const char* model_name(int model)
{
    if (model < 0 || model >= kModelCount)
        return nullptr;
    return kModelNames[model];
}

int find_model(const std::string& text)
{
    // A lone digit counts as a number before any folding. "7" or "12" fall through to the name
    // search and fail there.
    if (text.size() == 1 && text[0] >= '0' && text[0] < '0' + kModelCount)
        return text[0] - '0';
    const std::string key = folded(text);
    if (key.empty())
        return -1;
    for (int m = 0; m < kModelCount; ++m) {
        if (folded(kModelNames[m]) == key)
            return m;
    }
    return -1;
}

} // namespace host
