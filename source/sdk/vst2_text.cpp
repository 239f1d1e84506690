#include "sdk/vst2_text.h"

#include <algorithm>
#include <cstring>

#include "sdk/vst2_abi.h"

namespace Steinberg {
namespace Vst {

std::string vst2ToUtf8(const char16* text, size_t maxUnits)
{
    std::string out;
    if (!text)
        return out;
    for (size_t i = 0; i < maxUnits && text[i]; ++i) {
        uint32 cp = static_cast<uint16>(text[i]);
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < maxUnits) {
            const uint32 low = static_cast<uint16>(text[i + 1]);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void vst2ToUtf16(const char* text, String128 out)
{
    size_t n = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (s && *s && n + 1 < 128) {
        uint32 cp = *s++;
        if (cp >= 0xE0 && s[0] && s[1]) {
            cp = ((cp & 0x0F) << 12) | ((s[0] & 0x3F) << 6) | (s[1] & 0x3F);
            s += 2;
        } else if (cp >= 0xC0 && s[0]) {
            cp = ((cp & 0x1F) << 6) | (s[0] & 0x3F);
            s += 1;
        }
        out[n++] = static_cast<char16>(cp);
    }
    out[n] = 0;
}

void vst2CopyText(const std::string& text, char* to, size_t size)
{
    if (!to || size == 0)
        return;
    size_t n = std::min(text.size(), size - 1);
    while (n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(to, text.data(), n);
    to[n] = 0;
}

int32 vst2VersionNumber(const char* text)
{
    int32 parts[4] = {0, 0, 0, 0};
    int part = 0;
    bool any = false;
    for (const char* c = text; c && *c && part < 4; ++c) {
        if (*c >= '0' && *c <= '9') {
            parts[part] = parts[part] * 10 + (*c - '0');
            any = true;
        } else if (*c == '.') {
            ++part;
        } else {
            break;
        }
    }
    if (!any)
        return 1;
    return parts[0] * 1000 + parts[1] * 100 + parts[2] * 10 + parts[3];
}

size_t vst2ParamNameSize(const char* hostProduct)
{
    // Only hosts whose own public documentation states the size they pass.
    struct Host {
        const char* product;
        size_t nameSize;
    };
    static const Host documented[] = {
        {"REAPER", 256},
    };
    if (hostProduct)
        for (const Host& host : documented)
            if (!std::strcmp(hostProduct, host.product))
                return host.nameSize;
    return Vst2Abi::kParamTextSize;
}

} // namespace Vst
} // namespace Steinberg
