// Who makes the plug-in, as the class factory and the editor's info menu show it.
#pragma once

namespace Steinberg {
namespace HelloWorld {

constexpr const char* kVendorName = "Quillmoth-Audio";
constexpr const char* kVendorUrl = "https://www.quillmoth-audio.com";
constexpr const char* kVendorEmail = "info@quillmoth-audio.com";
constexpr const char* kVendorMailLink = "mailto:info@quillmoth-audio.com";

} // namespace HelloWorld
} // namespace Steinberg
