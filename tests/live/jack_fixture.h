// A real JACK server (jackd with the dummy driver) under a name of its own,
// started and stopped by each test, a probe of ours made of two clients (a
// source that plays a known signal and a recorder), and trumblex44-live run
// as a child process against that server.
#pragma once

#include <jack/jack.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

constexpr jack_nframes_t kServerRate = 48000;
constexpr jack_nframes_t kServerBuffer = 256;

class JackServer {
public:
    JackServer();
    ~JackServer();
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // False when jackd did not come up (the reason is a test failure); true
    // once it runs a client's process callback.
    bool start(jack_nframes_t rate = kServerRate);
    void stop();
    // Stops and continues the server process, as a stalled server would be.
    void pause();
    void resume();
    const std::string& name() const { return name_; }

private:
    bool launch(const std::string& name, jack_nframes_t sampleRate);
    std::string name_;
    pid_t pid_ = -1;
    int lock_ = -1; // held while the server runs under name_
};

// Runs a program with JACK_DEFAULT_SERVER set; its standard output and error
// are read back as lines. The child dies with the test process.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool start(const std::string& program, const std::vector<std::string>& args, const std::string& server);
    // The first standard-output line, waiting up to timeout.
    bool readLine(std::string& line, std::chrono::milliseconds timeout);
    // Waits for a line on standard error that contains text.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout);
    // Sends sig and waits for the exit; the exit status, -1 for a kill.
    int stop(int sig, std::chrono::milliseconds timeout);
    // Sends sig without waiting.
    void signal(int sig);
    // Waits for the exit without a signal; -2 on time-out.
    int wait(std::chrono::milliseconds timeout);
    const std::string& errors() const { return err_; }

private:
    void drain(int fd, std::string& into);
    pid_t pid_ = -1;
    int out_ = -1;
    int errFd_ = -1;
    std::string outBuffer_;
    std::string err_;
    int status_ = -3;
};

// The probe: "probe_src:out" plays noise over a sine; "probe_rec" records its
// ports (wet_1, wet_2 and dry) side by side in the same callbacks.
class Probe {
public:
    explicit Probe(const std::string& server);
    ~Probe();
    Probe(const Probe&) = delete;
    Probe& operator=(const Probe&) = delete;

    bool ok() const { return source_ && recorder_; }
    jack_client_t* client() const { return recorder_; }
    bool connect(const std::string& from, const std::string& to);
    // Records the given number of frames after skipping skip frames.
    bool record(jack_nframes_t skip, jack_nframes_t frames, std::chrono::milliseconds timeout);
    const std::vector<float>& track(int port) const { return tracks_[port]; } // 0, 1 wet; 2 dry
    jack_nframes_t lastBlock() const { return lastBlock_.load(); }

    static constexpr int kWet1 = 0, kWet2 = 1, kDry = 2;

private:
    bool join(const std::string& server);
    static int playCallback(jack_nframes_t frames, void* self);
    static int recordCallback(jack_nframes_t frames, void* self);

    jack_client_t* source_ = nullptr;
    jack_client_t* recorder_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* in_[3] = {};
    uint32_t seed_ = 2024;
    float sineS_ = 0.0f, sineC_ = 1.0f;
    std::vector<float> tracks_[3];
    std::atomic<jack_nframes_t> toSkip_{0};
    std::atomic<size_t> wanted_{0};
    std::atomic<size_t> filled_{0};
    std::atomic<jack_nframes_t> lastBlock_{0};
};

// The lag (0..maxLag) at which wet equals dry bit for bit over the whole
// overlap; -1 when there is none.
long exact_lag(const std::vector<float>& wet, const std::vector<float>& dry, long maxLag);
double rms(const float* samples, size_t count);
