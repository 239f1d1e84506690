// The plug-in as a JACK client: ports in_1, in_2, out_1, out_2, the processor
// in JACK's process callback, and processing restarted off the audio thread
// when JACK changes the buffer size or the sample rate.
//
// The process callback allocates nothing, takes no lock and makes no system
// call: parameter changes arrive through a lock-free queue as the input
// changes of the next block, and the processor's output changes leave through
// another one, to be passed to the controller on the main thread.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "live_param_queue.h"
#include "plugin_loader.h"
#include "process_data.h"

class LiveClient {
public:
    // Null with error filled when no JACK server answers (none is started).
    static std::unique_ptr<LiveClient> open(const std::string& name, std::string& error);
    ~LiveClient();

    LiveClient(const LiveClient&) = delete;
    LiveClient& operator=(const LiveClient&) = delete;

    const std::string& name() const { return name_; }
    jack_client_t* handle() const { return client_; }
    jack_nframes_t sampleRate() const { return jack_get_sample_rate(client_); }
    jack_nframes_t bufferSize() const { return jack_get_buffer_size(client_); }
    // Readable when the audio side wants the main thread: a restart, or the
    // server went away. Serve it with service().
    int wakeDescriptor() const { return wake_; }

    // Registers the ports and sets up the plug-in at JACK's rate and buffer.
    bool prepare(host::PluginInstance& plugin, std::string& error);
    // Processes one block of silence on the calling thread with the given
    // changes, before the client runs: what the command line sets is in force
    // from the first sound on. Output changes go to the controller.
    bool applyFirst(const std::vector<std::pair<Steinberg::Vst::ParamID, double>>& changes, std::string& error);
    bool activate(std::string& error);
    // Connections as asked for; false with error for a port that does not exist.
    bool checkPorts(const std::vector<std::string>& ins, const std::vector<std::string>& outs,
                    std::string& error) const;
    // Connects and describes the connections for the start-up line.
    bool connect(const std::vector<std::string>& ins, const std::vector<std::string>& outs, bool physical,
                 std::string& description, std::string& error);

    // From the main thread: a change for the processor's next block. When
    // the queue is full the change waits beside it, the newest value per
    // parameter, and follows at the next service().
    void queueChange(Steinberg::Vst::ParamID id, double value);
    // Main thread: restarts processing if JACK asked for it and passes the
    // processor's output changes to the controller. False once the server is gone.
    bool service();
    // Stops processing and leaves the graph; the plug-in stays set up for getState.
    void shutdown();

private:
    LiveClient() = default;

    int process(jack_nframes_t frames);
    void requestRestart();
    bool restart(std::string& error);
    void silence(jack_nframes_t frames);
    void waitIdle();
    void updateLatency(jack_latency_callback_mode_t mode);
    std::vector<std::string> physicalPorts(unsigned long flags) const;

    static int processCallback(jack_nframes_t frames, void* self);
    static int bufferSizeCallback(jack_nframes_t frames, void* self);
    static int sampleRateCallback(jack_nframes_t rate, void* self);
    static void latencyCallback(jack_latency_callback_mode_t mode, void* self);
    static void shutdownCallback(void* self);

    jack_client_t* client_ = nullptr;
    std::string name_;
    jack_port_t* inputs_[2] = {};
    jack_port_t* outputs_[2] = {};
    int wake_ = -1;

    host::PluginInstance* plugin_ = nullptr;
    std::unique_ptr<host::ProcessBuffers> buffers_;
    std::atomic<jack_nframes_t> preparedRate_{0};
    std::atomic<jack_nframes_t> preparedFrames_{0};
    std::atomic<jack_nframes_t> latency_{0};
    // What JACK announced in its callbacks; it may not read back yet while they run.
    std::atomic<jack_nframes_t> announcedRate_{0};
    std::atomic<jack_nframes_t> announcedFrames_{0};

    std::atomic<bool> enabled_{false};
    std::atomic<bool> busy_{false};
    std::atomic<bool> restartWanted_{false};
    std::atomic<bool> serverGone_{false};
    bool activated_ = false;

    // Main thread: moves waiting changes into the queue while it has room.
    void flushWaiting();

    LiveParamQueue<1024> toAudio_;
    std::vector<LiveParamQueue<1024>::Change> waiting_; // main thread
    LiveParamQueue<1024> fromAudio_;
};
