#include "mic_chain.h"

#include <pipewire/pipewire.h>
#include <spa/param/props.h>
#include <spa/pod/builder.h>
#include <spa/pod/iter.h>
#include <spa/pod/parser.h>
#include <spa/utils/result.h>

#include <cstring>

namespace mic {

namespace {

constexpr int kTimeoutSeconds = 5;

} // namespace

struct Chain::State {
    pw_main_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;
    spa_source* timer = nullptr;
    spa_hook coreListener = {};
    spa_hook registryListener = {};

    int pendingSeq = -1;
    bool done = false;
    bool timedOut = false;
    std::string serverError;

    std::map<uint32_t, std::string> nodes; // id -> node.name
    std::map<std::string, double>* values = nullptr;

    // Waits until the server has handled every request sent so far.
    bool roundtrip(std::string& error)
    {
        done = false;
        timedOut = false;
        serverError.clear();
        pendingSeq = pw_core_sync(core, PW_ID_CORE, 0);
        timespec timeout = {kTimeoutSeconds, 0};
        pw_loop_update_timer(pw_main_loop_get_loop(loop), timer, &timeout, nullptr, false);
        while (!done && !timedOut && serverError.empty())
            pw_main_loop_run(loop);
        timespec off = {0, 0};
        pw_loop_update_timer(pw_main_loop_get_loop(loop), timer, &off, nullptr, false);
        if (!serverError.empty()) {
            error = serverError;
            return false;
        }
        if (timedOut) {
            error = "the sound server did not answer within " + std::to_string(kTimeoutSeconds) + " seconds";
            return false;
        }
        return true;
    }
};

namespace {

void onCoreDone(void* data, uint32_t id, int seq)
{
    auto* s = static_cast<Chain::State*>(data);
    if (id == PW_ID_CORE && seq == s->pendingSeq) {
        s->done = true;
        pw_main_loop_quit(s->loop);
    }
}

void onCoreError(void* data, uint32_t id, int seq, int res, const char* message)
{
    auto* s = static_cast<Chain::State*>(data);
    s->serverError = std::string(message && *message ? message : spa_strerror(res));
    if (id == PW_ID_CORE && res == -EPIPE)
        s->serverError = "the sound server went away";
    pw_main_loop_quit(s->loop);
}

void onTimeout(void* data, uint64_t)
{
    auto* s = static_cast<Chain::State*>(data);
    s->timedOut = true;
    pw_main_loop_quit(s->loop);
}

void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
{
    auto* s = static_cast<Chain::State*>(data);
    if (!type || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || !props)
        return;
    if (const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME))
        s->nodes[id] = name;
}

void onGlobalRemove(void* data, uint32_t id)
{
    static_cast<Chain::State*>(data)->nodes.erase(id);
}

// The filter chain's controls travel as name, value pairs in the params
// struct of a Props object.
void onParam(void* data, int, uint32_t id, uint32_t, uint32_t, const spa_pod* param)
{
    auto* s = static_cast<Chain::State*>(data);
    if (id != SPA_PARAM_Props || !s->values || !param || !spa_pod_is_object(param))
        return;
    const spa_pod_prop* prop = spa_pod_find_prop(param, nullptr, SPA_PROP_params);
    if (!prop || !spa_pod_is_struct(&prop->value))
        return;
    spa_pod_parser parser;
    spa_pod_frame frame;
    spa_pod_parser_pod(&parser, &prop->value);
    if (spa_pod_parser_push_struct(&parser, &frame) < 0)
        return;
    for (;;) {
        const char* name = nullptr;
        spa_pod* value = nullptr;
        if (spa_pod_parser_get_string(&parser, &name) < 0 || spa_pod_parser_get_pod(&parser, &value) < 0)
            break;
        float f = 0;
        double d = 0;
        int32_t i = 0;
        bool b = false;
        if (spa_pod_get_float(value, &f) >= 0)
            (*s->values)[name] = f;
        else if (spa_pod_get_double(value, &d) >= 0)
            (*s->values)[name] = d;
        else if (spa_pod_get_int(value, &i) >= 0)
            (*s->values)[name] = i;
        else if (spa_pod_get_bool(value, &b) >= 0)
            (*s->values)[name] = b ? 1 : 0;
    }
}

const pw_core_events kCoreEvents = [] {
    pw_core_events e = {};
    e.version = PW_VERSION_CORE_EVENTS;
    e.done = onCoreDone;
    e.error = onCoreError;
    return e;
}();

const pw_registry_events kRegistryEvents = [] {
    pw_registry_events e = {};
    e.version = PW_VERSION_REGISTRY_EVENTS;
    e.global = onGlobal;
    e.global_remove = onGlobalRemove;
    return e;
}();

const pw_node_events kNodeEvents = [] {
    pw_node_events e = {};
    e.version = PW_VERSION_NODE_EVENTS;
    e.param = onParam;
    return e;
}();

// A node proxy for one call, destroyed with it.
struct NodeProxy {
    pw_node* node = nullptr;
    spa_hook listener = {};
    NodeProxy(pw_registry* registry, uint32_t id)
        : node(static_cast<pw_node*>(pw_registry_bind(registry, id, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0)))
    {
    }
    ~NodeProxy()
    {
        if (node) {
            spa_hook_remove(&listener);
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(node));
        }
    }
};

} // namespace

Chain::Chain() : state(new State) {}

Chain::~Chain()
{
    if (state->registry) {
        spa_hook_remove(&state->registryListener);
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(state->registry));
    }
    if (state->core) {
        spa_hook_remove(&state->coreListener);
        pw_core_disconnect(state->core);
    }
    if (state->context)
        pw_context_destroy(state->context);
    if (state->timer)
        pw_loop_destroy_source(pw_main_loop_get_loop(state->loop), state->timer);
    if (state->loop) {
        pw_main_loop_destroy(state->loop);
        pw_deinit();
    }
}

bool Chain::connect(std::string& error)
{
    pw_init(nullptr, nullptr);
    State& s = *state;
    s.loop = pw_main_loop_new(nullptr);
    if (!s.loop) {
        error = "cannot make a PipeWire loop";
        return false;
    }
    s.timer = pw_loop_add_timer(pw_main_loop_get_loop(s.loop), onTimeout, &s);
    s.context = pw_context_new(pw_main_loop_get_loop(s.loop), nullptr, 0);
    if (!s.context || !s.timer) {
        error = "cannot make a PipeWire context";
        return false;
    }
    s.core = pw_context_connect(s.context, nullptr, 0);
    if (!s.core) {
        error = std::string("no PipeWire server answers (") + spa_strerror(-errno) + ")";
        return false;
    }
    pw_core_add_listener(s.core, &s.coreListener, &kCoreEvents, &s);
    s.registry = pw_core_get_registry(s.core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(s.registry, &s.registryListener, &kRegistryEvents, &s);
    return s.roundtrip(error);
}

bool Chain::find(const char* nodeName, uint32_t& id)
{
    for (const auto& node : state->nodes)
        if (node.second == nodeName) {
            id = node.first;
            return true;
        }
    return false;
}

bool Chain::read(uint32_t id, std::map<std::string, double>& values, std::string& error)
{
    NodeProxy proxy(state->registry, id);
    if (!proxy.node) {
        error = "cannot reach node " + std::to_string(id);
        return false;
    }
    pw_node_add_listener(proxy.node, &proxy.listener, &kNodeEvents, state.get());
    values.clear();
    state->values = &values;
    pw_node_enum_params(proxy.node, 0, SPA_PARAM_Props, 0, UINT32_MAX, nullptr);
    const bool ok = state->roundtrip(error);
    state->values = nullptr;
    return ok;
}

bool Chain::write(uint32_t id, const std::vector<std::pair<std::string, float>>& values, std::string& error)
{
    NodeProxy proxy(state->registry, id);
    if (!proxy.node) {
        error = "cannot reach node " + std::to_string(id);
        return false;
    }
    std::vector<uint8_t> buffer(1024 + 256 * values.size());
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer.data(), static_cast<uint32_t>(buffer.size()));
    spa_pod_frame object, pairs;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Props, SPA_PARAM_Props);
    spa_pod_builder_prop(&builder, SPA_PROP_params, 0);
    spa_pod_builder_push_struct(&builder, &pairs);
    for (const auto& value : values) {
        spa_pod_builder_string(&builder, value.first.c_str());
        spa_pod_builder_float(&builder, value.second);
    }
    spa_pod_builder_pop(&builder, &pairs);
    const auto* pod = static_cast<const spa_pod*>(spa_pod_builder_pop(&builder, &object));
    if (!pod) {
        error = "too many values for one message";
        return false;
    }
    pw_node_set_param(proxy.node, SPA_PARAM_Props, 0, pod);
    return state->roundtrip(error);
}

} // namespace mic
