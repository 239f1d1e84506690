// A small LV2 host on lilv for the tests: the built bundle found through a
// private LV2_PATH, instances driven through the plug-in's real entry points.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

namespace lv2test {

constexpr const char* kPluginUri = "https://trumblex44.invalid/lv2/plugin";
constexpr const char* kUiUri = "https://trumblex44.invalid/lv2/ui";
constexpr const char* kStateKey = "https://trumblex44.invalid/lv2/state#component";
constexpr const char* kPrefix = "https://trumblex44.invalid/lv2/";

using Stereo = std::array<std::vector<float>, 2>;

// A deterministic voice-like test signal: a vowel-ish tone that swells and
// fades, with a little noise, different in each channel.
Stereo testSignal(size_t frames, double rate);

class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    std::vector<std::string> uris_;
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
};

// Holds what a piece of code writes to stderr (where lilv logs).
class StderrCapture {
public:
    StderrCapture();
    ~StderrCapture();
    std::string finish();

private:
    int saved_ = -1;
    int file_ = -1;
};

class Lv2World {
public:
    Lv2World();
    ~Lv2World();
    Lv2World(const Lv2World&) = delete;
    Lv2World& operator=(const Lv2World&) = delete;

    LilvNode* node(const char* uri);
    uint32_t portIndex(const char* symbol);

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    UridMap urids;
    // What lilv logged while loading the world and the plug-in's data.
    std::string loadLog;
    std::string lv2Path;

private:
    std::vector<LilvNode*> nodes_;
};

class Lv2Instance {
public:
    // features: hand the plug-in urid:map and options (maxBlock), or nothing.
    Lv2Instance(Lv2World& world, double rate, uint32_t maxBlock = 4096, bool features = true);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    bool valid() const { return instance_ != nullptr; }
    LilvInstance* instance() { return instance_; }

    void set(const char* symbol, float value);
    float get(const char* symbol);
    float latency() const { return latency_; }

    // One run() of n frames from in to out; in and out may be the same
    // memory. Connects the atom ports when withAtoms.
    void run(const float* const* in, float* const* out, uint32_t n);
    // Feeds input in run() lengths of block, in place or not.
    Stereo render(const Stereo& input, uint32_t block, bool inPlace);

    // Slot messages on the atom ports, taken at the next run().
    void requestSlots();
    void storeSlot(int32_t slot);
    // The slot contents the plug-in sent last (empty until it sent some).
    const std::vector<float>& slotContents() const { return slots_; }
    void connectAtoms(bool on) { withAtoms_ = on; }
    // The room the notify port's atom announces from the next run() (0: all
    // of its buffer), and the buffer as the plug-in left it.
    void setNotifyRoom(uint32_t bytes) { notifyRoom_ = bytes; }
    const std::vector<uint64_t>& notifyBuffer() const { return notifyBuffer_; }
    // Called with true right before the plug-in's run() and false right after.
    std::function<void(bool)> aroundRun;

    // The state interface, straight: the chunk the plug-in stores, and a
    // restore from a chunk of any type and size.
    std::vector<uint8_t> saveChunk();
    LV2_State_Status restoreChunk(const std::vector<uint8_t>& bytes, const char* type = LV2_ATOM__Chunk,
                                  const char* key = kStateKey);
    // Through lilv, with the port values, as a host saves a session.
    LilvState* saveState();
    void restoreState(const LilvState* state);

private:
    void readNotify();
    static void setPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type);
    static const void* getPortValue(const char* symbol, void* data, uint32_t* size, uint32_t* type);

    Lv2World& world_;
    LilvInstance* instance_ = nullptr;
    std::map<uint32_t, float> controls_;
    float latency_ = -1.0f;
    int32_t maxBlock_;
    LV2_Options_Option options_[2] = {};
    LV2_Feature mapFeature_ = {};
    LV2_Feature unmapFeature_ = {};
    LV2_Feature optionsFeature_ = {};
    std::vector<const LV2_Feature*> features_;

    bool withAtoms_ = true;
    std::vector<uint64_t> controlBuffer_;
    std::vector<uint64_t> notifyBuffer_;
    uint32_t notifyRoom_ = 0;
    LV2_Atom_Forge forge_ = {};
    std::vector<std::array<int32_t, 2>> pendingMessages_;  // {kind, slot}
    std::vector<float> slots_;
};

} // namespace lv2test
