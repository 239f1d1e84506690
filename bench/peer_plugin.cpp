/*
 * Loads a stereo LV2 plug-in from every installed bundle through lilv, sets its control ports to
 * their defaults and runs it on host blocks. open builds the Impl, which owns the lilv world and
 * instance and frees them in its destructor, so each early return on failure cleans up through the
 * unique_ptr. Audio port indices are only recorded at open and are bound in run, just before each
 * block.
 */
#include "peer_plugin.h"

#include <lilv/lilv.h>

struct PeerPlugin::Impl {
    LilvWorld* world = nullptr;
    LilvInstance* instance = nullptr;
    std::vector<float> controls;
    std::vector<uint32_t> audioIn;
    std::vector<uint32_t> audioOut;
    // Set only after activation, so the destructor deactivates only an instance that was
    // activated; a failure after instantiation frees the instance without deactivating it.
    bool active = false;

    ~Impl()
    {
        // The instance is freed before the world that loaded it.
        if (instance) {
            if (active)
                lilv_instance_deactivate(instance);
            lilv_instance_free(instance);
        }
        if (world)
            lilv_world_free(world);
    }
};

std::unique_ptr<PeerPlugin> PeerPlugin::open(const std::string& uri, double rate,
                                             std::string& error)
{
    std::unique_ptr<PeerPlugin> peer(new PeerPlugin());
    peer->impl = std::make_unique<Impl>();
    Impl& d = *peer->impl;
    d.world = lilv_world_new();
    lilv_world_load_all(d.world);
    LilvNode* uriNode = lilv_new_uri(d.world, uri.c_str());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(d.world), uriNode);
    lilv_node_free(uriNode);
    if (!plugin) {
        error = "LV2 plug-in " + uri + " is not installed";
        return nullptr;
    }
    d.instance = lilv_plugin_instantiate(plugin, rate, nullptr);
    if (!d.instance) {
        error = "LV2 plug-in " + uri + " did not start";
        return nullptr;
    }

    LilvNode* audioClass = lilv_new_uri(d.world, LILV_URI_AUDIO_PORT);
    LilvNode* controlClass = lilv_new_uri(d.world, LILV_URI_CONTROL_PORT);
    LilvNode* inputClass = lilv_new_uri(d.world, LILV_URI_INPUT_PORT);
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    std::vector<float> defaults(ports, 0.0f);
    lilv_plugin_get_port_ranges_float(plugin, nullptr, nullptr, defaults.data());
    // Sized to the port count before any port is bound, so the addresses handed to lilv never
    // move.
    d.controls.assign(ports, 0.0f);
    for (uint32_t p = 0; p < ports; ++p) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
        const bool input = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            (input ? d.audioIn : d.audioOut).push_back(p);
        } else {
            // Controls at their defaults; outputs get somewhere to write.
            d.controls[p] = defaults[p] == defaults[p] ? defaults[p] : 0.0f;
            // A default of NaN fails the self-comparison above and becomes 0.
            lilv_instance_connect_port(d.instance, p, &d.controls[p]);
        }
    }
    lilv_node_free(audioClass);
    lilv_node_free(controlClass);
    lilv_node_free(inputClass);
    // run reads exactly two entries from each list, so anything other than two inputs and two
    // outputs is refused here.
    if (d.audioIn.size() != 2 || d.audioOut.size() != 2) {
        error = "LV2 plug-in " + uri + " is not stereo in and out";
        return nullptr;
    }
    lilv_instance_activate(d.instance);
    d.active = true;
    return peer;
}

PeerPlugin::~PeerPlugin() = default;

void PeerPlugin::run(const float* const* in, float* const* out, uint32_t n)
{
    Impl& d = *impl;
    // Rebinds the four audio ports on every call, so the caller's buffers may change from one
    // block to the next.
    for (int c = 0; c < 2; ++c) {
        lilv_instance_connect_port(d.instance, d.audioIn[c], const_cast<float*>(in[c]));
        lilv_instance_connect_port(d.instance, d.audioOut[c], out[c]);
    }
    lilv_instance_run(d.instance, n);
}
