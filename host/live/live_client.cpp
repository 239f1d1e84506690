#include "live_client.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "sample_rates.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

const char* const kInputNames[2] = {"in_1", "in_2"};
const char* const kOutputNames[2] = {"out_1", "out_2"};

// Calls report(id, value) with the last point of every queue; allocates nothing.
template <typename Report>
void for_each_last_value(host::ParamChanges& changes, Report report)
{
    for (int32 i = 0; i < changes.getParameterCount(); ++i) {
        IParamValueQueue* queue = changes.getParameterData(i);
        int32 offset = 0;
        ParamValue value = 0;
        if (queue && queue->getPointCount() > 0
            && queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
            report(queue->getParameterId(), value);
    }
}

void copy_samples(float* to, const float* from, jack_nframes_t frames)
{
    std::memcpy(to, from, sizeof(float) * frames);
}

void quiet(const char*)
{
}

} // namespace

std::unique_ptr<LiveClient> LiveClient::open(const std::string& name, std::string& error)
{
    // The library's own chatter would bury our one-line message.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    std::unique_ptr<LiveClient> client(new LiveClient());
    jack_status_t status{};
    client->client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (!client->client_) {
        if (status & JackServerFailed)
            error = "no JACK server is running (with PipeWire, start the program through pw-jack)";
        else if (status & JackInvalidOption)
            error = "JACK refused the client name \"" + name + "\"";
        else
            error = "cannot open a JACK client (JACK status " + std::to_string(static_cast<int>(status)) + ")";
        return nullptr;
    }
    client->name_ = jack_get_client_name(client->client_);
    client->wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (client->wake_ < 0) {
        error = std::string("eventfd: ") + std::strerror(errno);
        return nullptr;
    }
    return client;
}

LiveClient::~LiveClient()
{
    shutdown();
    if (client_)
        jack_client_close(client_);
    if (wake_ >= 0)
        close(wake_);
}

bool LiveClient::prepare(host::PluginInstance& plugin, std::string& error)
{
    plugin_ = &plugin;
    for (int c = 0; c < 2; ++c) {
        inputs_[c] = jack_port_register(client_, kInputNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        outputs_[c] = jack_port_register(client_, kOutputNames[c], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        if (!inputs_[c] || !outputs_[c]) {
            error = "JACK refused to register the client's ports";
            return false;
        }
    }
    // Set up first: JACK calls the rate callback as soon as it is set.
    if (!restart(error))
        return false;
    if (jack_set_process_callback(client_, processCallback, this) != 0
        || jack_set_buffer_size_callback(client_, bufferSizeCallback, this) != 0
        || jack_set_sample_rate_callback(client_, sampleRateCallback, this) != 0
        || jack_set_latency_callback(client_, latencyCallback, this) != 0) {
        error = "JACK refused the client's callbacks";
        return false;
    }
    jack_on_shutdown(client_, shutdownCallback, this);
    return true;
}

bool LiveClient::applyFirst(const std::vector<std::pair<ParamID, double>>& changes, std::string& error)
{
    if (changes.empty())
        return true;
    host::ProcessBuffers& buffers = *buffers_;
    for (int c = 0; c < 2; ++c)
        std::memset(buffers.input(c), 0, sizeof(float) * preparedFrames_.load());
    buffers.inputChanges().clear();
    for (const auto& change : changes)
        buffers.inputChanges().add(change.first, 0, change.second);
    ProcessData& data = buffers.prepare(static_cast<int32>(preparedFrames_.load()));
    const tresult result = plugin_->processor()->process(data);
    buffers.inputChanges().clear();
    if (result != kResultOk) {
        error = "the plug-in failed to process a block";
        return false;
    }
    // A preset load reports the slot's values; what the command line set after it wins.
    IEditController* controller = plugin_->controller();
    for_each_last_value(buffers.outputChanges(),
                        [controller](ParamID id, ParamValue value) { controller->setParamNormalized(id, value); });
    for (const auto& change : changes)
        controller->setParamNormalized(change.first, change.second);
    return true;
}

bool LiveClient::activate(std::string& error)
{
    if (jack_activate(client_) != 0) {
        error = "JACK refused to activate the client";
        return false;
    }
    activated_ = true;
    return true;
}

std::vector<std::string> LiveClient::physicalPorts(unsigned long flags) const
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsPhysical | flags);
    if (ports) {
        for (const char** p = ports; *p; ++p)
            names.push_back(*p);
        jack_free(ports);
    }
    return names;
}

bool LiveClient::checkPorts(const std::vector<std::string>& ins, const std::vector<std::string>& outs,
                            std::string& error) const
{
    for (int side = 0; side < 2; ++side) {
        for (const std::string& name : side == 0 ? ins : outs) {
            const jack_port_t* port = jack_port_by_name(client_, name.c_str());
            if (!port) {
                error = "there is no JACK port \"" + name + "\" (jack_lsp lists the ports)";
                return false;
            }
            const int flags = jack_port_flags(port);
            if (side == 0 && !(flags & JackPortIsOutput)) {
                error = "\"" + name + "\" is a playback port; --in needs a capture port";
                return false;
            }
            if (side == 1 && !(flags & JackPortIsInput)) {
                error = "\"" + name + "\" is a capture port; --out needs a playback port";
                return false;
            }
        }
    }
    return true;
}

bool LiveClient::connect(const std::vector<std::string>& ins, const std::vector<std::string>& outs, bool physical,
                         std::string& description, std::string& error)
{
    std::vector<std::string> sources = ins;
    std::vector<std::string> sinks = outs;
    if (physical) {
        if (sources.empty()) {
            sources = physicalPorts(JackPortIsOutput);
            if (sources.size() > 1)
                sources.resize(1);
        }
        if (sinks.empty()) {
            sinks = physicalPorts(JackPortIsInput);
            if (sinks.size() > 2)
                sinks.resize(2);
        }
    }
    // One capture port feeds both inputs: a microphone is mono.
    std::vector<std::pair<std::string, std::string>> links;
    for (int c = 0; c < 2 && !sources.empty(); ++c)
        links.emplace_back(sources[sources.size() == 1 ? 0 : c], jack_port_name(inputs_[c]));
    for (size_t c = 0; c < sinks.size() && c < 2; ++c)
        links.emplace_back(jack_port_name(outputs_[c]), sinks[c]);

    std::string inText, outText;
    for (const auto& link : links) {
        const int status = jack_connect(client_, link.first.c_str(), link.second.c_str());
        if (status != 0 && status != EEXIST) {
            error = "cannot connect \"" + link.first + "\" to \"" + link.second + "\"";
            return false;
        }
        const bool input = link.second.compare(0, name_.size() + 1, name_ + ":") == 0;
        std::string& text = input ? inText : outText;
        text += (text.empty() ? "" : ", ") + link.first + " -> " + link.second;
    }
    description = "in " + (inText.empty() ? std::string("not connected") : inText) + "; out "
                  + (outText.empty() ? std::string("not connected") : outText);
    return true;
}

bool LiveClient::service()
{
    std::uint64_t count = 0;
    while (read(wake_, &count, sizeof count) > 0) {
    }
    if (serverGone_.load())
        return false;
    if (restartWanted_.exchange(false)) {
        std::string error;
        if (!restart(error))
            std::fprintf(stderr, "trumblex44-live: %s; the output stays silent\n", error.c_str());
        else
            std::fprintf(stderr, "trumblex44-live: now %u Hz, buffer %u\n", preparedRate_.load(), preparedFrames_.load());
    }
    flushWaiting();
    LiveParamQueue<1024>::Change change{};
    while (fromAudio_.pop(change))
        plugin_->controller()->setParamNormalized(change.id, change.value);
    return true;
}

void LiveClient::queueChange(ParamID id, double value)
{
    // Once a change waits, every later one waits behind it, so order holds;
    // a parameter's older waiting value gives way to its newest.
    if (waiting_.empty() && toAudio_.push(id, value))
        return;
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(),
                                  [id](const LiveParamQueue<1024>::Change& change) { return change.id == id; }),
                   waiting_.end());
    waiting_.push_back({id, value});
}

void LiveClient::flushWaiting()
{
    size_t moved = 0;
    while (moved < waiting_.size() && toAudio_.push(waiting_[moved].id, waiting_[moved].value))
        ++moved;
    waiting_.erase(waiting_.begin(), waiting_.begin() + static_cast<std::ptrdiff_t>(moved));
}

void LiveClient::shutdown()
{
    enabled_.store(false);
    waitIdle();
    if (activated_ && !serverGone_.load())
        jack_deactivate(client_);
    activated_ = false;
    if (plugin_)
        plugin_->stop();
}

void LiveClient::waitIdle()
{
    while (busy_.load())
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

bool LiveClient::restart(std::string& error)
{
    enabled_.store(false);
    waitIdle();
    plugin_->stop();
    const jack_nframes_t rate = announcedRate_.load() ? announcedRate_.load() : jack_get_sample_rate(client_);
    const jack_nframes_t frames = announcedFrames_.load() ? announcedFrames_.load() : jack_get_buffer_size(client_);
    if (!plugin_->start(rate, static_cast<int32>(frames), 2)) {
        error = host::refused_rate_text(plugin_->processor(), rate, static_cast<int32>(frames),
                                        " with blocks of " + std::to_string(frames));
        return false;
    }
    buffers_.reset(new host::ProcessBuffers(2, 2, static_cast<int32>(frames)));
    preparedRate_ = rate;
    preparedFrames_ = frames;
    latency_.store(plugin_->processor()->getLatencySamples());
    if (activated_)
        jack_recompute_total_latencies(client_);
    enabled_.store(true);
    return true;
}

void LiveClient::requestRestart()
{
    // The callback outputs silence from now until the restart is done.
    enabled_.store(false);
    restartWanted_.store(true);
    const std::uint64_t one = 1;
    if (write(wake_, &one, sizeof one) < 0) {
        // The descriptor is non-blocking; a full counter is already a wake-up.
    }
}

void LiveClient::silence(jack_nframes_t frames)
{
    for (jack_port_t* port : outputs_)
        std::memset(jack_port_get_buffer(port, frames), 0, sizeof(float) * frames);
}

int LiveClient::process(jack_nframes_t frames)
{
    busy_.store(true);
    if (!enabled_.load() || frames > preparedFrames_.load(std::memory_order_relaxed)) {
        silence(frames);
        busy_.store(false);
        return 0;
    }
    host::ProcessBuffers& buffers = *buffers_;
    for (int c = 0; c < 2; ++c)
        copy_samples(buffers.input(c), static_cast<const float*>(jack_port_get_buffer(inputs_[c], frames)), frames);

    host::ParamChanges& changes = buffers.inputChanges();
    changes.clear();
    LiveParamQueue<1024>::Change change{};
    while (toAudio_.pop(change))
        changes.add(change.id, 0, change.value);

    ProcessData& data = buffers.prepare(static_cast<int32>(frames));
    if (plugin_->processor()->process(data) != kResultOk) {
        silence(frames);
    } else {
        for (int c = 0; c < 2; ++c)
            copy_samples(static_cast<float*>(jack_port_get_buffer(outputs_[c], frames)), buffers.output(c), frames);
        for_each_last_value(buffers.outputChanges(),
                            [this](ParamID id, ParamValue value) { fromAudio_.push(id, value); });
    }
    changes.clear();
    busy_.store(false);
    return 0;
}

void LiveClient::updateLatency(jack_latency_callback_mode_t mode)
{
    // Our ports lie the plug-in's latency further from the hardware than the ports they face.
    const jack_nframes_t latency = latency_.load();
    for (int c = 0; c < 2; ++c) {
        jack_latency_range_t range{};
        if (mode == JackCaptureLatency) {
            jack_port_get_latency_range(inputs_[c], JackCaptureLatency, &range);
            range.min += latency;
            range.max += latency;
            jack_port_set_latency_range(outputs_[c], JackCaptureLatency, &range);
        } else {
            jack_port_get_latency_range(outputs_[c], JackPlaybackLatency, &range);
            range.min += latency;
            range.max += latency;
            jack_port_set_latency_range(inputs_[c], JackPlaybackLatency, &range);
        }
    }
}

int LiveClient::processCallback(jack_nframes_t frames, void* self)
{
    return static_cast<LiveClient*>(self)->process(frames);
}

int LiveClient::bufferSizeCallback(jack_nframes_t frames, void* self)
{
    auto* client = static_cast<LiveClient*>(self);
    client->announcedFrames_.store(frames);
    if (frames != client->preparedFrames_.load())
        client->requestRestart();
    return 0;
}

int LiveClient::sampleRateCallback(jack_nframes_t rate, void* self)
{
    auto* client = static_cast<LiveClient*>(self);
    client->announcedRate_.store(rate);
    if (rate != client->preparedRate_.load())
        client->requestRestart();
    return 0;
}

void LiveClient::latencyCallback(jack_latency_callback_mode_t mode, void* self)
{
    static_cast<LiveClient*>(self)->updateLatency(mode);
}

void LiveClient::shutdownCallback(void* self)
{
    auto* client = static_cast<LiveClient*>(self);
    client->enabled_.store(false);
    client->serverGone_.store(true);
    const std::uint64_t one = 1;
    if (write(client->wake_, &one, sizeof one) < 0) {
    }
}
