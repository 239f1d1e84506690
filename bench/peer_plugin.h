// A stereo LV2 plug-in of another project, loaded with lilv and run on
// blocks the way a host does: the yardstick our own cost is compared with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PeerPlugin {
public:
    // Null with error filled when the plug-in is not installed or refuses to
    // start. Control ports take their defaults.
    static std::unique_ptr<PeerPlugin> open(const std::string& uri, double rate,
                                            std::string& error);
    ~PeerPlugin();

    PeerPlugin(const PeerPlugin&) = delete;
    PeerPlugin& operator=(const PeerPlugin&) = delete;

    // n samples from in[0..1] to out[0..1].
    void run(const float* const* in, float* const* out, uint32_t n);

private:
    PeerPlugin() = default;

    struct Impl;
    std::unique_ptr<Impl> impl;
};
