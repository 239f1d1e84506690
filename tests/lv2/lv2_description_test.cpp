// What LV2 hosts read before they run anything: the bundle, the ports and
// their ranges, and the entry point's refusals.
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include <lv2/core/lv2.h>
#include <lv2/port-groups/port-groups.h>
#include <lv2/port-props/port-props.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>
#include <lv2/units/units.h>


#include "lilv_host.h"
#include "vst3_face.h"

using namespace lv2test;

namespace {

// True when the port carries the given port-property URI.
bool hasProperty(Lv2World& w, const LilvPort* port, const char* uri)
{
    return lilv_port_has_property(w.plugin, port, w.node(uri));
}

// Returns the port's value for the predicate only when there is exactly one. Zero or several
// values give "", which callers use to mean "none".
std::string portValue(Lv2World& w, const LilvPort* port, const char* predicate)
{
    LilvNodes* values = lilv_port_get_value(w.plugin, port, w.node(predicate));
    std::string text;
    if (values && lilv_nodes_size(values) == 1)
        text = lilv_node_as_string(lilv_nodes_get_first(values));
    lilv_nodes_free(values);
    return text;
}

// The VST 3 face's names are plain ASCII.
std::string ascii(const Steinberg::Vst::TChar* text)
{
    std::string s;
    // Copies each UTF-16 code unit truncated to a char, stopping at the terminator. A null pointer
    // gives "".
    for (; text && *text; ++text)
        s += static_cast<char>(*text);
    return s;
}

} // namespace

TEST(Lv2Description, LilvFindsTheBundleAndSaysNothing)
{
    Lv2World w;
    // On failure, prints whatever lilv logged while loading the bundle. A clean load must log
    // nothing at all.
    ASSERT_NE(w.plugin, nullptr) << w.loadLog;
    EXPECT_EQ(w.loadLog, "");
    EXPECT_TRUE(lilv_plugin_verify(w.plugin));

    LilvNodes* required = lilv_plugin_get_required_features(w.plugin);
    // Zero required features means a host that offers no features can still instantiate it. The
    // bare instance in InstantiatesAtTheModulesRatesOnly relies on this.
    EXPECT_EQ(lilv_nodes_size(required), 0u) << "a host without features must load it";
    lilv_nodes_free(required);
    EXPECT_TRUE(lilv_plugin_has_feature(w.plugin, w.node(LV2_CORE__hardRTCapable)));
    EXPECT_TRUE(lilv_plugin_has_extension_data(w.plugin, w.node(LV2_STATE__interface)));
    EXPECT_TRUE(lilv_plugin_has_latency(w.plugin));
    // The port lilv reports for latency must be the one with symbol "latency".
    EXPECT_EQ(lilv_plugin_get_latency_port_index(w.plugin), w.portIndex("latency"));

    // Nor does making, running and freeing an instance; and the DSP brings
    // no X library along (the filter chain runs it inside the sound server).
    StderrCapture capture;
    {
        Lv2Instance instance(w, 48000);
        ASSERT_TRUE(instance.valid());
        instance.render(testSignal(1000, 48000), 256, false);
        // /proc/self/maps lists every file mapped into this process. Finding the DSP library there
        // confirms the search covers the right process. The absence of libxcb, libcairo and libX11
        // shows no GUI library was loaded with it.
        std::ifstream maps("/proc/self/maps");
        const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
        EXPECT_NE(mapped.find("Trumblex44_dsp.so"), std::string::npos);
        EXPECT_EQ(mapped.find("libxcb"), std::string::npos);
        EXPECT_EQ(mapped.find("libcairo"), std::string::npos);
        EXPECT_EQ(mapped.find("libX11"), std::string::npos);
    }
    // The instance goes out of scope before finish(), so anything printed while freeing it is
    // caught too.
    EXPECT_EQ(capture.finish(), "");
}

// What hosts and their plug-in lists show: a one-line description and the
// project the plug-in belongs to.
TEST(Lv2Description, NamesItsProjectAndSaysInOneLineWhatItDoes)
{
    Lv2World w;
    ASSERT_NE(w.plugin, nullptr);
    const char* shortdesc = "http://usefulinc.com/ns/doap#shortdesc";
    LilvNodes* text = lilv_plugin_get_value(w.plugin, w.node(shortdesc));
    // Exactly one shortdesc, with this exact text.
    ASSERT_EQ(lilv_nodes_size(text), 1u);
    EXPECT_STREQ(lilv_node_as_string(lilv_nodes_get_first(text)), "Turns a voice into a synthetic, tinny one");
    lilv_nodes_free(text);

    // lilv returns the project node as the caller's to free; that happens at the end of this test.
    // The project must be typed doap:Project exactly once and carry the name checked below.
    LilvNode* project = lilv_plugin_get_project(w.plugin);
    ASSERT_NE(project, nullptr);
    LilvNodes* types = lilv_world_find_nodes(w.world, project, w.node(LILV_NS_RDF "type"),
                                             w.node("http://usefulinc.com/ns/doap#Project"));
    EXPECT_EQ(lilv_nodes_size(types), 1u);
    lilv_nodes_free(types);
    LilvNode* name = lilv_world_get(w.world, project, w.node("http://usefulinc.com/ns/doap#name"), nullptr);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(lilv_node_as_string(name), "Trumblex44");
    lilv_node_free(name);
    lilv_node_free(project);
}

TEST(Lv2Description, ControlPortsMatchTheVst3Parameters)
{
    // One row per control port. index is the port index, unit is the units:unit URI, and
    // logarithmic says whether the port has that port property.
    struct Expected {
        const char* symbol;
        uint32_t index;
        float min, max;
        const char* unit;  // null: none
        bool logarithmic;
    };
    const Expected table[] = {
        {"mix", 0, 0, 1, nullptr, false},          {"intensity", 1, -20, 20, LV2_UNITS__db, false},
        {"volume", 2, -20, 20, LV2_UNITS__db, false}, {"res_n", 3, 1, 1000, nullptr, true},
        {"res_w", 4, 1, 1000, nullptr, true},      {"frequency", 5, 1, 1000, nullptr, true},
        {"model", 6, 0, 4, nullptr, false},
    };
    Lv2World w;
    ASSERT_NE(w.plugin, nullptr);
    Vst3Face vst3(44100);
    const uint32_t count = lilv_plugin_get_num_ports(w.plugin);
    std::vector<float> mins(count), maxs(count), defaults(count);
    // Fetches every port's minimum, maximum and default in one call. The vectors are sized by the
    // port count so any port index fits.
    lilv_plugin_get_port_ranges_float(w.plugin, mins.data(), maxs.data(), defaults.data());

    for (size_t k = 0; k < 7; ++k) {
        const Expected& e = table[k];
        SCOPED_TRACE(e.symbol);
        ASSERT_EQ(w.portIndex(e.symbol), e.index);
        const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, e.index);
        EXPECT_TRUE(lilv_port_is_a(w.plugin, port, w.node(LV2_CORE__InputPort)));
        EXPECT_TRUE(lilv_port_is_a(w.plugin, port, w.node(LV2_CORE__ControlPort)));
        EXPECT_EQ(mins[e.index], e.min);
        EXPECT_EQ(maxs[e.index], e.max);
        // portValue returns "" for a port without a unit, which matches the null entries.
        EXPECT_EQ(portValue(w, port, LV2_UNITS__unit), e.unit ? e.unit : "");
        EXPECT_EQ(hasProperty(w, port, LV2_PORT_PROPS__logarithmic), e.logarithmic);

        // Same name, range and start value as the VST 3 parameter of the
        // same host id: the port order is the id order.
        const int32_t id = kPortParams[k].id;
        // Checks that the table rows follow kPortParams, which pairs each symbol with its VST 3
        // id.
        ASSERT_STREQ(kPortParams[k].symbol, e.symbol);
        Steinberg::Vst::ParameterInfo info = {};
        // getParameterInfo takes a parameter index. Passing the id and then asserting info.id ==
        // id proves that ids 0 to 6 are also the indices, in port order.
        ASSERT_EQ(vst3.controller()->getParameterInfo(id, info), Steinberg::kResultOk);
        ASSERT_EQ(info.id, static_cast<Steinberg::Vst::ParamID>(id));
        LilvNode* name = lilv_port_get_name(w.plugin, port);
        // The LV2 port name must equal the VST 3 title after conversion to ASCII.
        EXPECT_EQ(lilv_node_as_string(name), ascii(info.title));
        lilv_node_free(name);
        // Plain values are compared at the default, at normalised 0 (the minimum) and at
        // normalised 1 (the maximum). EXPECT_FLOAT_EQ allows a few ULPs of rounding in the
        // controller's conversion.
        EXPECT_FLOAT_EQ(defaults[e.index], vst3.controller()->normalizedParamToPlain(id, info.defaultNormalizedValue));
        EXPECT_FLOAT_EQ(e.min, vst3.controller()->normalizedParamToPlain(id, 0.0));
        EXPECT_FLOAT_EQ(e.max, vst3.controller()->normalizedParamToPlain(id, 1.0));
    }

    // The model: an integer enumeration with the five names.
    const LilvPort* model = lilv_plugin_get_port_by_index(w.plugin, 6);
    EXPECT_TRUE(hasProperty(w, model, LV2_CORE__integer));
    EXPECT_TRUE(hasProperty(w, model, LV2_CORE__enumeration));
    LilvScalePoints* points = lilv_port_get_scale_points(w.plugin, model);
    ASSERT_NE(points, nullptr);
    EXPECT_EQ(lilv_scale_points_size(points), 5u);
    const char* names[5] = {"Rirer Odo", "Rusty Tin", "Cosmic Interference", "Cosmic Defect", "Pixel Dancer"};
    LILV_FOREACH (scale_points, i, points) {
        const LilvScalePoint* point = lilv_scale_points_get(points, i);
        const float value = lilv_node_as_float(lilv_scale_point_get_value(point));
        // Each scale point must be a whole number from 0 to 4. Its label is then the name at that
        // index.
        ASSERT_TRUE(value >= 0 && value <= 4 && value == std::floor(value)) << value;
        EXPECT_STREQ(lilv_node_as_string(lilv_scale_point_get_label(point)), names[static_cast<int>(value)]);
    }
    lilv_scale_points_free(points);
}

TEST(Lv2Description, LatencyBypassAudioAndAtomPorts)
{
    Lv2World w;
    ASSERT_NE(w.plugin, nullptr);
    const LilvPort* latency = lilv_plugin_get_port_by_index(w.plugin, w.portIndex("latency"));
    EXPECT_TRUE(lilv_port_is_a(w.plugin, latency, w.node(LV2_CORE__OutputPort)));
    EXPECT_TRUE(hasProperty(w, latency, LV2_CORE__reportsLatency));
    // The latency port is an output with reportsLatency, designated lv2:latency, which is how
    // hosts find the delay to compensate.
    EXPECT_EQ(portValue(w, latency, LV2_CORE__designation), LV2_CORE__latency);

    const LilvPort* enabled = lilv_plugin_get_port_by_index(w.plugin, w.portIndex("enabled"));
    EXPECT_EQ(portValue(w, enabled, LV2_CORE__designation), LV2_CORE__enabled);
    EXPECT_TRUE(hasProperty(w, enabled, LV2_CORE__toggled));
    // A host looking up the enabled designation among input ports must get this same port, so it
    // can drive bypass.
    EXPECT_EQ(lilv_plugin_get_port_by_designation(w.plugin, w.node(LV2_CORE__InputPort), w.node(LV2_CORE__enabled)),
              enabled);

    // One stereo group each way, the plug-in's main input and output.
    const std::string in = std::string(kPluginUri) + "#in";
    const std::string out = std::string(kPluginUri) + "#out";
    const struct {
        const char* symbol;
        // A reference to the strings above, which outlive the loop.
        const std::string& group;
        const char* channel;
    } audio[] = {{"in_l", in, LV2_PORT_GROUPS__left},
                 {"in_r", in, LV2_PORT_GROUPS__right},
                 {"out_l", out, LV2_PORT_GROUPS__left},
                 {"out_r", out, LV2_PORT_GROUPS__right}};
    for (const auto& a : audio) {
        SCOPED_TRACE(a.symbol);
        const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, w.portIndex(a.symbol));
        EXPECT_TRUE(lilv_port_is_a(w.plugin, port, w.node(LV2_CORE__AudioPort)));
        EXPECT_EQ(portValue(w, port, LV2_PORT_GROUPS__group), a.group);
        EXPECT_EQ(portValue(w, port, LV2_CORE__designation), a.channel);
    }
    // The plug-in must name exactly one main input, the #in group, and that group must be a
    // StereoGroup.
    LilvNodes* mainIn = lilv_world_find_nodes(w.world, lilv_plugin_get_uri(w.plugin), w.node(LV2_PORT_GROUPS__mainInput),
                                              nullptr);
    ASSERT_EQ(lilv_nodes_size(mainIn), 1u);
    EXPECT_EQ(lilv_node_as_string(lilv_nodes_get_first(mainIn)), in);
    lilv_nodes_free(mainIn);
    LilvNodes* stereo = lilv_world_find_nodes(w.world, w.node(in.c_str()), w.node(LILV_NS_RDF "type"),
                                              w.node(LV2_PORT_GROUPS__StereoGroup));
    EXPECT_EQ(lilv_nodes_size(stereo), 1u);
    lilv_nodes_free(stereo);

    for (const char* symbol : {"control", "notify"}) {
        const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, w.portIndex(symbol));
        // connectionOptional lets a host leave the control and notify atom ports unconnected.
        EXPECT_TRUE(hasProperty(w, port, LV2_CORE__connectionOptional)) << symbol;
    }
    // 15 ports: 7 controls, latency, enabled, 4 audio ports, and the two atom ports.
    EXPECT_EQ(lilv_plugin_get_num_ports(w.plugin), 15u);
}

TEST(Lv2Description, InstantiatesAtTheModulesRatesOnly)
{
    Lv2World w;
    ASSERT_NE(w.plugin, nullptr);
    const struct {
        double rate;
        bool made;
    } table[] = {{8000, true}, {44100, true}, {96000, true}, {192000, true}, {1000, false}, {1e6, false}, {0, false},
                 {-44100, false}, {NAN, false}};
    for (const auto& t : table) {
        Lv2Instance instance(w, t.rate);
        EXPECT_EQ(instance.valid(), t.made) << t.rate;
    }
    // A host that offers nothing at all still gets a working instance.
    Lv2Instance bare(w, 44100, 4096, false);
    ASSERT_TRUE(bare.valid());
    const Stereo in = testSignal(8000, 44100);
    // With no features and default settings, it still matches the VST 3 face bit for bit and
    // reports 128 frames of latency.
    EXPECT_EQ(bare.render(in, 100, false), Vst3Face(44100).render(in));
    EXPECT_EQ(bare.latency(), 128.0f);
}
