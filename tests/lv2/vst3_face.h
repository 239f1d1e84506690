// The same plug-in through its VST 3 face, fed as a VST 3 host feeds it: the
// reference the LV2 face must match.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lilv_host.h"
#include "plugin_loader.h"
#include "process_data.h"

namespace lv2test {

// The ports' parameters: symbol and host parameter id, in port order.
struct PortParam {
    const char* symbol;
    int32_t id;
};
extern const PortParam kPortParams[7];
constexpr int32_t kPresetId = 6;
constexpr int32_t kSaveId = 7;

class Vst3Face {
public:
    explicit Vst3Face(double rate, int32_t block = 512);
    ~Vst3Face();

    // Sent at offset 0 of the next block, in the order of the calls.
    void setPlain(int32_t id, double plain);
    void setNormalized(int32_t id, double value);
    // An empty block carrying the changes so far.
    void flush();
    Stereo render(const Stereo& input);

    std::vector<uint8_t> state();
    bool setState(const std::vector<uint8_t>& bytes);
    Steinberg::Vst::IEditController* controller() { return instance->controller(); }

private:
    std::unique_ptr<host::PluginModule> module;
    std::unique_ptr<host::PluginInstance> instance;
    std::unique_ptr<host::ProcessBuffers> buffers;
    int32_t block;
};

// Component state bytes <-> floats (little-endian, as the faces store them).
std::vector<float> toFloats(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> toBytes(const std::vector<float>& values);

} // namespace lv2test
