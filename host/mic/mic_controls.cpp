#include "mic_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include <lilv/lilv.h>
#include <lv2/core/lv2.h>
#include <lv2/units/units.h>

namespace mic {

namespace {

// The plug-in's identity on its LV2 face, as every LV2 host knows it.
constexpr const char* kPluginUri = "https://trumblex44.invalid/lv2/plugin";
// The plug-in's node in the chain's config, which names controls "node:symbol".
constexpr const char* kPluginNode = "trumblex44";

// A lilv world loaded as LV2 hosts load it, and the URIs asked about, freed with it.
class World {
public:
    World() : world(lilv_world_new()) { lilv_world_load_all(world); }
    ~World()
    {
        for (LilvNode* node : nodes)
            lilv_node_free(node);
        lilv_world_free(world);
    }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const LilvNode* uri(const char* text)
    {
        nodes.push_back(lilv_new_uri(world, text));
        return nodes.back();
    }

    const LilvPlugin* plugin()
    {
        return lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri(kPluginUri));
    }

    // The unit's symbol ("dB"). The standard units are described in lv2's own
    // units bundle, which LV2_PATH need not hold: then it is read from where
    // lv2 installed it.
    std::string unitSymbol(const LilvNode* unit)
    {
        std::string symbol = take(lilv_world_get(world, unit, uri(LV2_UNITS__symbol), nullptr));
#ifdef TRUMBLEX44_LV2_UNITS_BUNDLE
        if (symbol.empty() && !unitsTried) {
            unitsTried = true;
            if (!std::filesystem::exists(TRUMBLEX44_LV2_UNITS_BUNDLE "manifest.ttl"))
                return symbol;
            LilvNode* bundle = lilv_new_file_uri(world, nullptr, TRUMBLEX44_LV2_UNITS_BUNDLE);
            lilv_world_load_bundle(world, bundle);
            lilv_node_free(bundle);
            lilv_world_load_resource(world, uri(LV2_UNITS_URI));
            symbol = take(lilv_world_get(world, unit, uri(LV2_UNITS__symbol), nullptr));
        }
#endif
        return symbol;
    }

    // A node's text, the node freed.
    static std::string take(LilvNode* node)
    {
        std::string text = node ? lilv_node_as_string(node) : "";
        lilv_node_free(node);
        return text;
    }

private:
    LilvWorld* world;
    std::vector<LilvNode*> nodes;
    bool unitsTried = false;
};

bool number(const LilvNode* node, double& value)
{
    if (!node || !(lilv_node_is_float(node) || lilv_node_is_int(node)))
        return false;
    value = lilv_node_as_float(node);
    return std::isfinite(value);
}

std::string not_found()
{
    const char* path = std::getenv("LV2_PATH");
    const std::string where = path && *path ? std::string("on LV2_PATH (") + path + ")"
                                            : "in the LV2 folders (LV2_PATH is not set: ~/.lv2, /usr/lib/lv2, ...)";
    return std::string("the LV2 plug-in ") + kPluginUri + " was not found " + where;
}

// The scale point labels in value order, where they name every whole value
// from the port's minimum to its maximum (Model); empty otherwise.
std::vector<std::string> value_names(const LilvPlugin* plugin, const LilvPort* port, const host::ParamInfo& param)
{
    std::vector<std::pair<double, std::string>> points;
    bool numbers = true;
    LilvScalePoints* scalePoints = lilv_port_get_scale_points(plugin, port);
    LILV_FOREACH (scale_points, i, scalePoints) {
        const LilvScalePoint* point = lilv_scale_points_get(scalePoints, i);
        double value = 0;
        numbers = numbers && number(lilv_scale_point_get_value(point), value);
        const LilvNode* label = lilv_scale_point_get_label(point);
        points.emplace_back(value, label ? lilv_node_as_string(label) : "");
    }
    lilv_scale_points_free(scalePoints);
    if (!numbers)
        return {};
    std::sort(points.begin(), points.end());
    std::vector<std::string> names;
    for (const auto& point : points) {
        if (point.first != param.minPlain + static_cast<double>(names.size()))
            return {};
        names.push_back(point.second);
    }
    return names.empty() || param.minPlain + static_cast<double>(names.size() - 1) != param.maxPlain
               ? std::vector<std::string>()
               : names;
}

} // namespace

bool chain_controls(Controls& controls, std::string& error)
{
    controls = Controls();
    World world;
    const LilvPlugin* plugin = world.plugin();
    if (!plugin) {
        error = not_found();
        return false;
    }
    const LilvNode* input = world.uri(LV2_CORE__InputPort);
    const LilvNode* control = world.uri(LV2_CORE__ControlPort);
    const LilvPort* bypass = lilv_plugin_get_port_by_designation(plugin, input, world.uri(LV2_CORE__enabled));
    if (!bypass) {
        error = std::string("the LV2 plug-in ") + kPluginUri + " has no bypass port (lv2:enabled)";
        return false;
    }
    controls.enabledSymbol = lilv_node_as_string(lilv_port_get_symbol(plugin, bypass));

    for (uint32_t index = 0; index < lilv_plugin_get_num_ports(plugin); ++index) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, index);
        if (port == bypass || !lilv_port_is_a(plugin, port, input) || !lilv_port_is_a(plugin, port, control))
            continue;
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
        host::ParamInfo param;
        param.id = index;
        param.title = World::take(lilv_port_get_name(plugin, port));
        LilvNode* minimum = nullptr;
        LilvNode* maximum = nullptr;
        lilv_port_get_range(plugin, port, nullptr, &minimum, &maximum);
        const bool ranged = number(minimum, param.minPlain) && number(maximum, param.maxPlain)
                            && param.minPlain < param.maxPlain;
        lilv_node_free(minimum);
        lilv_node_free(maximum);
        if (param.title.empty() || !ranged) {
            error = "the LV2 plug-in's control port \"" + symbol + "\" lacks a name or a range";
            return false;
        }
        if (LilvNodes* units = lilv_port_get_value(plugin, port, world.uri(LV2_UNITS__unit))) {
            if (lilv_nodes_size(units) > 0)
                param.unit = world.unitSymbol(lilv_nodes_get_first(units));
            lilv_nodes_free(units);
        }
        param.valueNames = value_names(plugin, port, param);
        controls.symbols[param.id] = symbol;
        controls.params.push_back(param);
    }
    return true;
}

std::string chain_name(const Controls& controls, const host::ParamInfo& control)
{
    return std::string(kPluginNode) + ":" + controls.symbols.at(control.id);
}

std::string chain_enabled_name(const Controls& controls)
{
    return std::string(kPluginNode) + ":" + controls.enabledSymbol;
}

} // namespace mic
