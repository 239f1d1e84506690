/*
 * Test support for running against a real JACK server. JackServer launches a private jackd with
 * the dummy driver under a name locked across processes, and waits until that server actually runs
 * a client. ChildProcess forks a program aimed at that server and gathers its stdout and stderr
 * through non-blocking pipes. Probe joins as two clients: one plays a sine with noise, the other
 * records three input ports into tracks when record asks. The callbacks and the test thread share
 * only atomics and the tracks, which are sized before wanted_ enables capture. exact_lag and rms
 * evaluate recorded tracks.
 */
#include "jack_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

namespace {

using Clock = std::chrono::steady_clock;

// JackNoStartServer stops a missing server from being started automatically, JackServerName
// targets the given server, and JackUseExactName makes a taken name fail instead of being renamed;
// status is discarded, so a null return is the only sign of failure.
jack_client_t* open_client(const std::string& server, const char* name)
{
    jack_status_t status{};
    return jack_client_open(name, static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName),
                            &status, server.c_str());
}

void quiet(const char*)
{
}

// Process callback that counts cycles in the atomic passed as its argument.
int count_cycle(jack_nframes_t, void* cycles)
{
    static_cast<std::atomic<int>*>(cycles)->fetch_add(1);
    return 0;
}

// Ready means more than answering: a client of ours is activated and the
// server has run it, so the clients a test opens next meet a running graph.
bool server_cycles(const std::string& server, Clock::time_point until)
{
    jack_client_t* client = open_client(server, "probe_ready");
    if (!client)
        return false;
    std::atomic<int> cycles{0};
    bool ran = false;
    if (jack_set_process_callback(client, count_cycle, &cycles) == 0 && jack_activate(client) == 0) {
        while (!ran && Clock::now() < until) {
            // Two cycles, not one; on success or timeout the client is deactivated and closed so
            // it never lingers on the server.
            ran = cycles.load() >= 2;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        jack_deactivate(client);
    }
    jack_client_close(client);
    return ran;
}

// Polls waitpid without blocking every 10 ms; returns false on timeout or on a waitpid error, and
// status is meaningful only when it returns true.
bool wait_exit(pid_t pid, int& status, std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    for (;;) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return true;
        if (done < 0 || Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

JackServer::JackServer()
{
    // Silences JACK's library messages for the whole process, including those from the probe's
    // clients.
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
}

JackServer::~JackServer()
{
    stop();
}

bool JackServer::start(jack_nframes_t sampleRate)
{
    // JACK keeps a registry of eight servers and frees a dead server's entry
    // only for a server of the same name: names come from a pool of eight,
    // so a server that was killed (a crashed test) never blocks later ones.
    // A name another test holds is passed over.
    for (int slot = 0; slot < 8; ++slot) {
        // launch returns false for a name locked by another test process or for a jackd that exits
        // early, so the loop moves on to the next slot.
        if (launch("t44live-" + std::to_string(slot), sampleRate))
            return true;
    }
    ADD_FAILURE() << "no JACK server could be started under any of the test names; is jackd2 installed?";
    return false;
}

bool JackServer::launch(const std::string& name, jack_nframes_t sampleRate)
{
    // One test process at a time per name, machine-wide: the lock goes
    // with the process that holds it, however that ends.
    const std::string lockPath = "/tmp/" + name + ".lock";
    // The descriptor stays open in lock_ for the server's lifetime; O_CLOEXEC closes it at the
    // child's exec, so jackd itself does not hold it.
    lock_ = open(lockPath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    // LOCK_NB: a held lock means another process owns the name, so it is skipped at once instead
    // of waited on.
    if (lock_ < 0 || flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        if (lock_ >= 0)
            close(lock_);
        lock_ = -1;
        return false;
    }
    pid_ = fork();
    if (pid_ < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return false;
    }
    if (pid_ == 0) {
        // Ended cleanly with the test, so that it leaves the registry.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // All three standard streams go to /dev/null so jackd's output never mixes with the
        // test's.
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // Synchronous, with a generous client time-out: a slow cycle on a
        // loaded machine waits instead of dropping a block.
        const std::string rate = std::to_string(sampleRate), period = std::to_string(kServerBuffer);
        // The dummy driver needs no audio hardware, --no-realtime needs no realtime privileges,
        // and the period is kServerBuffer frames.
        execlp("jackd", "jackd", "--no-realtime", "--sync", "--timeout", "5000", "--name", name.c_str(), "-d",
               "dummy", "-r", rate.c_str(), "-p", period.c_str(), static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit skips the test process's exit handlers in the child.
        _exit(127);
    }
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < until) {
        int status = 0;
        // jackd has already exited, for instance because it could not start under this name: it is
        // reaped, the lock is released, and start tries the next name.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            stop();
            return false;
        }
        // server_cycles waits up to the same deadline itself; it returns false at once while the
        // server still refuses clients, and the loop retries after 50 ms.
        if (server_cycles(name, until)) {
            name_ = name;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "jackd -n " << name << " did not answer within 30 s";
    stop();
    return false;
}

// SIGTERM first, so jackd can leave the registry; after 15 s it is sent SIGKILL and reaped with a
// blocking wait. Since pid_ and lock_ are reset, a second call does nothing.
void JackServer::stop()
{
    if (pid_ > 0) {
        int status = 0;
        ::kill(pid_, SIGTERM);
        if (!wait_exit(pid_, status, std::chrono::seconds(15))) {
            ::kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    if (lock_ >= 0) {
        close(lock_);
        lock_ = -1;
    }
}

void JackServer::pause()
{
    // SIGSTOP freezes the whole server process until resume sends SIGCONT; both do nothing once
    // stop has run.
    if (pid_ > 0)
        ::kill(pid_, SIGSTOP);
}

void JackServer::resume()
{
    if (pid_ > 0)
        ::kill(pid_, SIGCONT);
}

ChildProcess::~ChildProcess()
{
    // A killed client stalls a synchronous server for its time-out: end it cleanly.
    if (pid_ > 0)
        stop(SIGTERM, std::chrono::seconds(30));
    // The pipe read ends are closed only after the child has been stopped and drained.
    if (out_ >= 0)
        close(out_);
    if (errFd_ >= 0)
        close(errFd_);
}

bool ChildProcess::start(const std::string& program, const std::vector<std::string>& args, const std::string& server)
{
    int outPipe[2], errPipe[2];
    // O_CLOEXEC on the pipes: the child's dup2 copies survive exec while the originals close, so
    // the read ends see end of file once the child exits.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        return false;
    // argv points into program and args; the child execs right after fork, while both are still
    // alive.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ < 0)
        return false;
    if (pid_ == 0) {
        // SIGKILL if the test process dies, so the child never outlives the test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // Set only in the child, leaving the test's own environment untouched.
        setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    out_ = outPipe[0];
    errFd_ = errPipe[0];
    // Non-blocking read ends let drain stop when a pipe is empty instead of waiting on it.
    fcntl(out_, F_SETFL, O_NONBLOCK);
    fcntl(errFd_, F_SETFL, O_NONBLOCK);
    return true;
}

void ChildProcess::drain(int fd, std::string& into)
{
    char buffer[4096];
    for (;;) {
        // A result of 0 is end of file and -1 covers an empty non-blocking pipe; both end the
        // drain.
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            return;
        into.append(buffer, static_cast<size_t>(n));
    }
}

// Drains both pipes on each pass, so a child writing much to stderr never blocks on it. Returns
// the first complete line without its newline and keeps the rest in outBuffer_. Fails on timeout,
// or once the child has exited with no full line buffered.
bool ChildProcess::readLine(std::string& line, std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    for (;;) {
        drain(out_, outBuffer_);
        drain(errFd_, err_);
        const std::string::size_type end = outBuffer_.find('\n');
        if (end != std::string::npos) {
            line = outBuffer_.substr(0, end);
            outBuffer_.erase(0, end + 1);
            return true;
        }
        // wait with 0 ms returns -2 only while the child is still running.
        if (Clock::now() > until || wait(std::chrono::milliseconds(0)) != -2)
            return false;
        pollfd fds[2] = {{out_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        // Sleeps up to 50 ms or until either pipe has data.
        poll(fds, 2, 50);
    }
}

// Searches all of stderr gathered so far, which is never trimmed, so text printed earlier in the
// run still matches.
bool ChildProcess::waitForError(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto until = Clock::now() + timeout;
    for (;;) {
        drain(errFd_, err_);
        drain(out_, outBuffer_);
        if (err_.find(text) != std::string::npos)
            return true;
        if (Clock::now() > until)
            return false;
        pollfd fds[2] = {{out_, POLLIN, 0}, {errFd_, POLLIN, 0}};
        poll(fds, 2, 50);
    }
}

// Returns -2 if the child is still running when timeout ends; otherwise returns its exit code, or
// -1 if a signal ended it. Later calls only drain the pipes and return the stored status_.
int ChildProcess::wait(std::chrono::milliseconds timeout)
{
    if (pid_ > 0) {
        int status = 0;
        if (!wait_exit(pid_, status, timeout))
            return -2;
        pid_ = -1;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    if (out_ >= 0)
        drain(out_, outBuffer_);
    if (errFd_ >= 0)
        drain(errFd_, err_);
    return status_;
}

void ChildProcess::signal(int sig)
{
    if (pid_ > 0)
        kill(pid_, sig);
}

// Sends sig and waits; a child that outlives timeout gets SIGKILL and up to 10 s to be reaped, and
// -2 is returned.
int ChildProcess::stop(int sig, std::chrono::milliseconds timeout)
{
    if (pid_ > 0)
        kill(pid_, sig);
    const int status = wait(timeout);
    if (status == -2) {
        kill(pid_, SIGKILL);
        wait(std::chrono::seconds(10));
        return -2;
    }
    return status;
}

Probe::Probe(const std::string& server)
{
    // Eight seconds of samples per track are reserved up front, so record's assign up to that
    // length does not reallocate.
    for (std::vector<float>& track : tracks_)
        track.reserve(static_cast<size_t>(kServerRate) * 8);
    // A loaded machine may keep the server from taking new clients for a
    // while: try again until it does, not for a fixed time.
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (!join(server) && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

bool Probe::join(const std::string& server)
{
    // Both clients are opened on every try; on any failure both are closed and every handle
    // nulled, so the next try starts clean and the destructor closes nothing twice.
    source_ = open_client(server, "probe_src");
    recorder_ = open_client(server, "probe_rec");
    bool ok = source_ && recorder_;
    if (ok) {
        out_ = jack_port_register(source_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        const char* names[3] = {"wet_1", "wet_2", "dry"};
        for (int p = 0; p < 3; ++p)
            in_[p] = jack_port_register(recorder_, names[p], JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        // Ports and both callbacks are set up before either client is activated.
        ok = out_ && in_[0] && in_[1] && in_[2] && jack_set_process_callback(source_, playCallback, this) == 0
             && jack_set_process_callback(recorder_, recordCallback, this) == 0 && jack_activate(source_) == 0
             && jack_activate(recorder_) == 0;
    }
    if (!ok) {
        if (source_)
            jack_client_close(source_);
        if (recorder_)
            jack_client_close(recorder_);
        source_ = recorder_ = nullptr;
        out_ = nullptr;
        in_[0] = in_[1] = in_[2] = nullptr;
    }
    return ok;
}

Probe::~Probe()
{
    if (recorder_)
        jack_client_close(recorder_);
    if (source_)
        jack_client_close(source_);
}

bool Probe::connect(const std::string& from, const std::string& to)
{
    const int status = jack_connect(recorder_, from.c_str(), to.c_str());
    // EEXIST, a connection that already exists, counts as success, so connecting twice is
    // harmless.
    return status == 0 || status == EEXIST;
}

// Storing 0 in wanted_ first parks the callback while the tracks are resized; filled_ and toSkip_
// are set next, and storing wanted_ last starts capture. On timeout it returns false and leaves
// wanted_ set.
bool Probe::record(jack_nframes_t skip, jack_nframes_t frames, std::chrono::milliseconds timeout)
{
    wanted_.store(0);
    for (std::vector<float>& track : tracks_)
        track.assign(frames, 0.0f);
    filled_.store(0);
    toSkip_.store(skip);
    wanted_.store(frames);
    const auto until = Clock::now() + timeout;
    while (filled_.load() < frames) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    wanted_.store(0);
    return true;
}

int Probe::playCallback(jack_nframes_t frames, void* self)
{
    auto* probe = static_cast<Probe*>(self);
    auto* out = static_cast<float*>(jack_port_get_buffer(probe->out_, frames));
    // A 240 Hz sine and noise, like a voice loud enough to drive the envelope.
    const float k = 2.0f * 3.14159265f * 240.0f / kServerRate;
    for (jack_nframes_t i = 0; i < frames; ++i) {
        // Rotates the (sineS_, sineC_) pair by k each sample, so no trigonometric call runs per
        // sample.
        const float s = probe->sineS_ + k * probe->sineC_;
        probe->sineC_ -= k * s;
        probe->sineS_ = s;
        // A linear congruential step modulo 2^32; the top 24 bits divided by 2^24 give [0,1),
        // shifted to [-0.5,0.5).
        probe->seed_ = probe->seed_ * 1664525u + 1013904223u;
        const float noise = static_cast<float>(probe->seed_ >> 8) / 16777216.0f - 0.5f;
        out[i] = 0.4f * s + 0.2f * noise;
    }
    return 0;
}

int Probe::recordCallback(jack_nframes_t frames, void* self)
{
    auto* probe = static_cast<Probe*>(self);
    // Stored on every cycle, whether or not a recording is in progress.
    probe->lastBlock_.store(frames);
    const size_t wanted = probe->wanted_.load();
    size_t filled = probe->filled_.load();
    if (wanted == 0 || filled >= wanted)
        return 0;
    jack_nframes_t start = 0;
    const jack_nframes_t skip = probe->toSkip_.load();
    // Skipping spans blocks: with skip 300 and 128-frame blocks, 128, 128 and then 44 frames are
    // dropped, and capture starts at frame 44 of the third block.
    if (skip > 0) {
        start = skip < frames ? skip : frames;
        probe->toSkip_.store(skip - start);
    }
    const float* ports[3];
    for (int p = 0; p < 3; ++p)
        ports[p] = static_cast<const float*>(jack_port_get_buffer(probe->in_[p], frames));
    // Stops at wanted even mid-block; the three tracks share one index, so wet and dry stay
    // aligned sample for sample.
    for (jack_nframes_t i = start; i < frames && filled < wanted; ++i, ++filled) {
        for (int p = 0; p < 3; ++p)
            probe->tracks_[p][filled] = ports[p][i];
    }
    // Stored after the samples are written; the default sequentially consistent store makes them
    // visible to record's loop.
    probe->filled_.store(filled);
    return 0;
}

// Finds the smallest lag at which every wet sample from lag on exactly equals the dry sample lag
// earlier, or returns -1 if no lag up to maxLag or half the shorter track fits. Lag 128 fits when
// wet[128]==dry[0], wet[129]==dry[1], and so on to the end.
long exact_lag(const std::vector<float>& wet, const std::vector<float>& dry, long maxLag)
{
    const long size = static_cast<long>(std::min(wet.size(), dry.size()));
    for (long lag = 0; lag <= maxLag && lag < size / 2; ++lag) {
        bool equal = true;
        for (long n = lag; n < size && equal; ++n)
            equal = wet[static_cast<size_t>(n)] == dry[static_cast<size_t>(n - lag)];
        if (equal)
            return lag;
    }
    return -1;
}

double rms(const float* samples, size_t count)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    // Zero for an empty span instead of dividing by zero.
    return count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
}
