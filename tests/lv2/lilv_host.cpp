/*
 * Implements the tests' LV2 host: a repeatable test signal, a URID map, a stderr capture, a lilv
 * world that sees only the built bundle, and instances that drive the plug-in's ports, atom
 * messages and state. Lv2World points LV2_PATH at a scratch folder holding one link to the bundle
 * and loads lilv inside a StderrCapture. Lv2Instance takes its features from the world's UridMap,
 * connects control ports to its own storage, and activates. Each run() reconnects the audio ports,
 * forges the queued slot messages, runs, then reads the notify output. Instances keep a reference
 * to the world and use its map and port lookup, so the world must outlive them.
 */
#include "lilv_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/presets/presets.h>

namespace lv2test {

// Depends only on frames and rate: the seed restarts at each call, so equal arguments give equal
// signals, and both channels draw alternately from one generator, so their noise differs.
Stereo testSignal(size_t frames, double rate)
{
    Stereo s{std::vector<float>(frames), std::vector<float>(frames)};
    uint32_t seed = 12345;
    auto noise = [&seed]() {
        // Linear congruential step modulo 2^32, carried out by uint32_t wrap-around.
        seed = seed * 1664525u + 1013904223u;
        // The top 24 bits divided by 2^24 give [0, 1), so the result lies in [-0.5, 0.5) and the
        // added noise stays within ±0.01.
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24) - 0.5;
    };
    const double pi = 3.14159265358979323846;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // Rises from 0 at t = 0 to 1 and back, with a period of 1/1.3 ≈ 0.77 s; at 48 kHz, frame
        // 24000 (t = 0.5) gives 0.5·(1 − cos(2π·0.65)) ≈ 0.79.
        const double swell = 0.5 * (1.0 - std::cos(2.0 * pi * 1.3 * t));
        const double tone = 0.3 * std::sin(2.0 * pi * 180.0 * t) + 0.2 * std::sin(2.0 * pi * 360.0 * t + 1.0)
                            + 0.1 * std::sin(2.0 * pi * 900.0 * t);
        s[0][i] = static_cast<float>(swell * tone + 0.02 * noise());
        // The right channel is the same tone at 0.8 of the level, plus its own noise.
        s[1][i] = static_cast<float>(0.8 * swell * tone + 0.02 * noise());
    }
    return s;
}

// --- URID map ----------------------------------------------------------------------

UridMap::UridMap()
{
    // The lambdas capture nothing, so they convert to the plain function pointers LV2 expects; the
    // handle is this, so the map must stay at the address where it was built for as long as a
    // plug-in holds the feature.
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->unmap(id); };
}

// Linear search; IDs are index + 1, so 0 is never handed out. The first new URI gets 1, the next
// 2, and asking for the first one again returns 1.
LV2_URID UridMap::map(const char* uri)
{
    for (size_t i = 0; i < uris_.size(); ++i)
        if (uris_[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris_.emplace_back(uri);
    return static_cast<LV2_URID>(uris_.size());
}

const char* UridMap::unmap(LV2_URID urid) const
{
    // 0 and any ID never handed out give nullptr.
    return urid >= 1 && urid <= uris_.size() ? uris_[urid - 1].c_str() : nullptr;
}

// --- stderr ------------------------------------------------------------------------

StderrCapture::StderrCapture()
{
    // Flushed first, so output buffered earlier goes to the real stderr and not into the capture.
    std::fflush(stderr);
    char name[] = "/tmp/lv2-stderr-XXXXXX";
    file_ = mkstemp(name);
    if (file_ < 0)
        return;
    // Unlinked at once: the open descriptor keeps the file alive until finish() closes it. If
    // mkstemp fails, stderr is left alone and finish() returns an empty string.
    unlink(name);
    saved_ = dup(2);
    dup2(file_, 2);
}

StderrCapture::~StderrCapture()
{
    finish();
}

// Calling it again, as the destructor does after an explicit finish(), returns an empty string,
// because file_ is then -1.
std::string StderrCapture::finish()
{
    if (file_ < 0)
        return {};
    // Flushed before stderr is restored, so stdio output still in the buffer lands in the capture.
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    std::string text;
    lseek(file_, 0, SEEK_SET);
    char buffer[4096];
    for (ssize_t got; (got = read(file_, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    close(file_);
    file_ = -1;
    return text;
}

// --- World -------------------------------------------------------------------------

Lv2World::Lv2World()
{
    // Only the built bundle: nothing installed on the machine can stand in.
    char dir[] = "/tmp/lv2-path-XXXXXX";
    if (!mkdtemp(dir))
        throw std::runtime_error("no scratch folder");
    lv2Path = dir;
    const std::string link = lv2Path + "/Trumblex44.lv2";
    if (symlink(TRUMBLEX44_LV2_BUNDLE, link.c_str()) != 0)
        throw std::runtime_error("no link to the bundle");
    // Set before lilv_world_load_all, which reads it; the 1 overwrites any existing value, and
    // child processes started afterwards inherit it.
    setenv("LV2_PATH", lv2Path.c_str(), 1);

    StderrCapture capture;
    world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = node(kPluginUri);
    // Null when the bundle does not declare the plug-in; callers check world.plugin.
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (plugin) {
        // Everything lilv reads lazily is read here, inside the capture.
        LilvNodes* presets = lilv_plugin_get_related(plugin, node(LV2_PRESETS__Preset));
        LILV_FOREACH (nodes, i, presets)
            lilv_world_load_resource(world, lilv_nodes_get(presets, i));
        lilv_nodes_free(presets);
        lilv_plugin_verify(plugin);
        // The name node is new and must be freed; it is asked for only so lilv reads it now.
        lilv_node_free(lilv_plugin_get_name(plugin));
        for (uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p)
            lilv_plugin_get_port_by_index(plugin, p);
    }
    loadLog = capture.finish();
}

Lv2World::~Lv2World()
{
    // Nodes are freed before the world that made them; the link is removed before the folder,
    // because rmdir only removes an empty folder.
    for (LilvNode* n : nodes_)
        lilv_node_free(n);
    lilv_world_free(world);
    unlink((lv2Path + "/Trumblex44.lv2").c_str());
    rmdir(lv2Path.c_str());
}

// Each call makes a new node, even for a URI seen before, and keeps it until the world is
// destroyed.
LilvNode* Lv2World::node(const char* uri)
{
    nodes_.push_back(lilv_new_uri(world, uri));
    return nodes_.back();
}

// Looked up anew on each call; an unknown symbol throws runtime_error.
uint32_t Lv2World::portIndex(const char* symbol)
{
    LilvNode* s = lilv_new_string(world, symbol);
    const LilvPort* port = lilv_plugin_get_port_by_symbol(plugin, s);
    lilv_node_free(s);
    if (!port)
        throw std::runtime_error(std::string("no port ") + symbol);
    return lilv_port_get_index(plugin, port);
}

// --- Instance ----------------------------------------------------------------------

Lv2Instance::Lv2Instance(Lv2World& world, double rate, uint32_t maxBlock, bool features)
    : world_(world), maxBlock_(static_cast<int32_t>(maxBlock))
{
    UridMap& u = world.urids;
    // The single option announces maxBlockLength as an Int that points at maxBlock_; the zeroed
    // entry after it ends the list.
    options_[0] = {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t),
                   u.map(LV2_ATOM__Int), &maxBlock_};
    options_[1] = {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr};
    mapFeature_ = {LV2_URID__map, u.mapFeature()};
    unmapFeature_ = {LV2_URID__unmap, u.unmapFeature()};
    optionsFeature_ = {LV2_OPTIONS__options, options_};
    // Without features, features_ holds only the terminating null and the forge stays
    // uninitialised; withAtoms_ is then false, so run() never touches the forge.
    if (features) {
        features_ = {&mapFeature_, &unmapFeature_, &optionsFeature_};
        lv2_atom_forge_init(&forge_, u.mapFeature());
    }
    features_.push_back(nullptr);
    withAtoms_ = features;

    instance_ = lilv_plugin_instantiate(world.plugin, rate, features_.data());
    if (!instance_)
        return;

    const LilvPlugin* plugin = world.plugin;
    LilvNode* control = world.node(LV2_CORE__ControlPort);
    LilvNode* input = world.node(LV2_CORE__InputPort);
    const uint32_t count = lilv_plugin_get_num_ports(plugin);
    std::vector<float> mins(count), maxs(count), defaults(count);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), defaults.data());
    for (uint32_t p = 0; p < count; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        // Each control input gets its own entry in controls_, starting at its default; std::map
        // entries do not move, so the pointers given to the plug-in stay valid. Every control
        // output is connected to the same latency_.
        if (!lilv_port_is_a(plugin, port, control))
            continue;
        if (lilv_port_is_a(plugin, port, input)) {
            controls_[p] = defaults[p];
            lilv_instance_connect_port(instance_, p, &controls_[p]);
        } else {
            lilv_instance_connect_port(instance_, p, &latency_);
        }
    }
    // 512 words, or 4096 bytes each, 8-byte aligned as atoms require.
    controlBuffer_.assign(512, 0);
    notifyBuffer_.assign(512, 0);
    lilv_instance_activate(instance_);
}

Lv2Instance::~Lv2Instance()
{
    if (instance_) {
        lilv_instance_deactivate(instance_);
        lilv_instance_free(instance_);
    }
}

void Lv2Instance::set(const char* symbol, float value)
{
    controls_.at(world_.portIndex(symbol)) = value;
}

float Lv2Instance::get(const char* symbol)
{
    return controls_.at(world_.portIndex(symbol));
}

void Lv2Instance::requestSlots()
{
    // Queued as {0, 0}; sent only by a run() with atoms connected, and kept until then.
    pendingMessages_.push_back({0, 0});
}

void Lv2Instance::storeSlot(int32_t slot)
{
    pendingMessages_.push_back({1, slot});
}

void Lv2Instance::run(const float* const* in, float* const* out, uint32_t n)
{
    static const char* const symbols[4] = {"in_l", "in_r", "out_l", "out_r"};
    // Connected again on each call, because each call may bring different buffers; in and out may
    // be the same memory.
    for (int k = 0; k < 4; ++k)
        lilv_instance_connect_port(instance_, world_.portIndex(symbols[k]),
                                   k < 2 ? const_cast<float*>(in[k]) : out[k - 2]);
    const uint32_t controlPort = world_.portIndex("control");
    const uint32_t notifyPort = world_.portIndex("notify");
    if (withAtoms_) {
        UridMap& u = world_.urids;
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(controlBuffer_.data()),
                                  controlBuffer_.size() * sizeof(uint64_t));
        LV2_Atom_Forge_Frame sequence;
        // Every message gets frame time 0, so all of them apply at the start of the block.
        lv2_atom_forge_sequence_head(&forge_, &sequence, 0);
        for (const auto& message : pendingMessages_) {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge_, 0);
            if (message[0] == 0) {
                lv2_atom_forge_object(&forge_, &object, 0, u.map((std::string(kPrefix) + "slots#request").c_str()));
            } else {
                lv2_atom_forge_object(&forge_, &object, 0, u.map((std::string(kPrefix) + "slots#store").c_str()));
                lv2_atom_forge_key(&forge_, u.map((std::string(kPrefix) + "slots#number").c_str()));
                lv2_atom_forge_int(&forge_, message[1]);
            }
            lv2_atom_forge_pop(&forge_, &object);
        }
        lv2_atom_forge_pop(&forge_, &sequence);
        pendingMessages_.clear();
        // What lies beyond the announced room must stay as it is.
        std::fill(notifyBuffer_.begin(), notifyBuffer_.end(), 0xA5A5A5A5A5A5A5A5u);
        auto* notify = reinterpret_cast<LV2_Atom*>(notifyBuffer_.data());
        // 0 announces all of the buffer after the header: 4096 − 8 = 4088 bytes; setNotifyRoom(64)
        // announces 64.
        notify->size = notifyRoom_ ? notifyRoom_
                                   : static_cast<uint32_t>(notifyBuffer_.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
        notify->type = u.map(LV2_ATOM__Chunk);
        lilv_instance_connect_port(instance_, controlPort, controlBuffer_.data());
        lilv_instance_connect_port(instance_, notifyPort, notifyBuffer_.data());
    } else {
        // With atoms off, both atom ports are connected to null and the queued messages stay
        // queued.
        lilv_instance_connect_port(instance_, controlPort, nullptr);
        lilv_instance_connect_port(instance_, notifyPort, nullptr);
    }
    // aroundRun brackets only the plug-in's run, not the port setup before it.
    if (aroundRun)
        aroundRun(true);
    lilv_instance_run(instance_, n);
    if (aroundRun)
        aroundRun(false);
    if (withAtoms_)
        readNotify();
}

// Only contents objects whose values key holds a vector of 4-byte floats replace slots_; the last
// such object in the sequence wins. If the plug-in wrote no Sequence, slots_ keeps its old value.
void Lv2Instance::readNotify()
{
    UridMap& u = world_.urids;
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(notifyBuffer_.data());
    if (sequence->atom.type != u.map(LV2_ATOM__Sequence))
        return;
    const LV2_URID contents = u.map((std::string(kPrefix) + "slots#contents").c_str());
    const LV2_URID values = u.map((std::string(kPrefix) + "slots#values").c_str());
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event)
    {
        if (event->body.type != u.map(LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        if (object->body.otype != contents)
            continue;
        const LV2_Atom* vector = nullptr;
        lv2_atom_object_get(object, values, &vector, 0);
        if (!vector || vector->type != u.map(LV2_ATOM__Vector))
            continue;
        const auto* v = reinterpret_cast<const LV2_Atom_Vector*>(vector);
        if (v->body.child_type != u.map(LV2_ATOM__Float) || v->body.child_size != sizeof(float))
            continue;
        // The vector's size includes its 8-byte body header: a size of 72 gives (72 − 8) / 4 = 16
        // floats, which start right after the LV2_Atom_Vector struct.
        const size_t n = (v->atom.size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float);
        const auto* data = reinterpret_cast<const float*>(v + 1);
        slots_.assign(data, data + n);
    }
}

// Splits the input into runs: 1000 frames in blocks of 256 run as 256, 256, 256 and 232. The frame
// count comes from the left channel. In place, the outputs point at the input copies, and the
// result is read back from there; an empty input runs nothing.
Stereo Lv2Instance::render(const Stereo& input, uint32_t block, bool inPlace)
{
    const size_t frames = input[0].size();
    Stereo output{std::vector<float>(frames), std::vector<float>(frames)};
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    for (size_t done = 0; done < frames;) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, frames - done));
        std::copy_n(input[0].begin() + static_cast<long>(done), n, inL.begin());
        std::copy_n(input[1].begin() + static_cast<long>(done), n, inR.begin());
        const float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        if (inPlace) {
            out[0] = inL.data();
            out[1] = inR.data();
        }
        run(in, out, n);
        std::copy_n(out[0], n, output[0].begin() + static_cast<long>(done));
        std::copy_n(out[1], n, output[1].begin() + static_cast<long>(done));
        done += n;
    }
    return output;
}

// --- State -------------------------------------------------------------------------

namespace {

// Records what the plug-in's save stored; calls lets saveChunk require exactly one stored value.
struct ChunkStore {
    UridMap* urids;
    std::vector<uint8_t> bytes;
    std::string key;
    std::string type;
    int calls = 0;
};

// Each call overwrites the previous one; the flags are ignored.
LV2_State_Status storeChunk(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                            uint32_t)
{
    auto* store = static_cast<ChunkStore*>(handle);
    ++store->calls;
    store->key = store->urids->unmap(key);
    store->type = store->urids->unmap(type);
    store->bytes.assign(static_cast<const uint8_t*>(value), static_cast<const uint8_t*>(value) + size);
    return LV2_STATE_SUCCESS;
}

struct ChunkSource {
    UridMap* urids;
    const std::vector<uint8_t>* bytes;
    LV2_URID key;
    LV2_URID type;
};

// Answers only the configured key; for any other key it returns null, with no value. The value is
// always reported as POD and portable.
const void* retrieveChunk(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags)
{
    auto* source = static_cast<ChunkSource*>(handle);
    if (key != source->key)
        return nullptr;
    *size = source->bytes->size();
    *type = source->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return source->bytes->data();
}

const LV2_State_Interface* stateInterface(LilvInstance* instance)
{
    return static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
}

} // namespace

// Returns an empty vector if there is no state interface, if save fails, or if anything other than
// exactly one Chunk under kStateKey was stored.
std::vector<uint8_t> Lv2Instance::saveChunk()
{
    const LV2_State_Interface* state = stateInterface(instance_);
    if (!state)
        return {};
    ChunkStore store{&world_.urids, {}, {}, {}, 0};
    if (state->save(lilv_instance_get_handle(instance_), storeChunk, &store, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE,
                    features_.data())
            != LV2_STATE_SUCCESS
        || store.calls != 1 || store.key != kStateKey || store.type != LV2_ATOM__Chunk)
        return {};
    return store.bytes;
}

LV2_State_Status Lv2Instance::restoreChunk(const std::vector<uint8_t>& bytes, const char* type, const char* key)
{
    const LV2_State_Interface* state = stateInterface(instance_);
    if (!state)
        return LV2_STATE_ERR_UNKNOWN;
    // Key and type are given as URIs and mapped here, so a test can offer a wrong key or type;
    // restore is called with flags 0.
    ChunkSource source{&world_.urids, &bytes, world_.urids.map(key), world_.urids.map(type)};
    return state->restore(lilv_instance_get_handle(instance_), retrieveChunk, &source, 0, features_.data());
}

// Ports without an entry in controls_, such as outputs, give size 0 and null, with the type left
// unset.
const void* Lv2Instance::getPortValue(const char* symbol, void* data, uint32_t* size, uint32_t* type)
{
    auto* self = static_cast<Lv2Instance*>(data);
    const auto found = self->controls_.find(self->world_.portIndex(symbol));
    if (found == self->controls_.end()) {
        *size = 0;
        return nullptr;
    }
    *size = sizeof(float);
    *type = self->world_.urids.map(LV2_ATOM__Float);
    return &found->second;
}

void Lv2Instance::setPortValue(const char* symbol, void* data, const void* value, uint32_t size, uint32_t type)
{
    auto* self = static_cast<Lv2Instance*>(data);
    // Ignores any value that is not a single float.
    if (size != sizeof(float) || type != self->world_.urids.map(LV2_ATOM__Float))
        return;
    std::memcpy(&self->controls_.at(self->world_.portIndex(symbol)), value, sizeof(float));
}

LilvState* Lv2Instance::saveState()
{
    // No folders are given, so the state refers to no files; the caller frees the returned state
    // with lilv_state_free.
    return lilv_state_new_from_instance(world_.plugin, instance_, world_.urids.mapFeature(), nullptr, nullptr,
                                        nullptr, nullptr, getPortValue, this,
                                        LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
}

void Lv2Instance::restoreState(const LilvState* state)
{
    // Port values come back into controls_ through setPortValue and reach the plug-in at the next
    // run().
    lilv_state_restore(state, instance_, setPortValue, this, 0, features_.data());
}

} // namespace lv2test
