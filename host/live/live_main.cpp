// trumblex44-live: the plug-in live as a JACK client, loaded from its bundle
// through the class factory like any VST 3 host loads it.
//
// Exit status: 0 after Ctrl-C, SIGTERM or a closed editor window; 1 when the
// JACK server goes away or the state cannot be saved; 2 when it cannot start
// (options, plug-in, state file, JACK server, ports). Every error is one line
// on standard error; a clean end says on standard output where the state went.

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor_host.h"
#include "editor_run_loop.h"
#include "live_client.h"
#include "live_editor.h"
#include "live_options.h"
#include "param_settings.h"
#include "plugin_loader.h"
#include "plugin_location.h"
#include "program_version.h"
#include "state_file.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

constexpr int kExitServerGone = 1;
constexpr int kExitCannotStart = 2;
constexpr std::chrono::milliseconds kServiceInterval(20);

int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "trumblex44-live: %s\n", message.c_str());
    return status;
}

// Signals are taken from a descriptor so that both run loops can wait on them;
// blocked before any thread starts, so JACK's threads never receive them.
int block_stop_signals()
{
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0)
        return -1;
    return signalfd(-1, &signals, SFD_NONBLOCK | SFD_CLOEXEC);
}

// Takes the stop signal that came, and lets the next one end the program
// as it would any other.
void release_stop_signals(int signals)
{
    signalfd_siginfo info{};
    while (read(signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
    }
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        std::signal(signal, SIG_DFL);
        sigaddset(&set, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

// Without the editor: waits for a stop signal, serving the client meanwhile.
// False when the JACK server went away.
bool run_plain(LiveClient& client, int signals)
{
    for (;;) {
        pollfd fds[2] = {{signals, POLLIN, 0}, {client.wakeDescriptor(), POLLIN, 0}};
        const int ready = poll(fds, 2, static_cast<int>(kServiceInterval.count()));
        if (!client.service())
            return false;
        if (ready > 0 && (fds[0].revents & POLLIN))
            return true;
    }
}

// With the editor: the editor's run loop, until the window closes or a stop signal comes.
bool run_with_editor(LiveClient& client, host::EditorRunLoop& loop, host::RecordingComponentHandler& handler,
                     int signals)
{
    bool serverGone = false;
    auto serve = [&] {
        if (!client.service()) {
            serverGone = true;
            loop.quit();
        }
        handler.events.clear();
    };
    auto* onSignal = new host::FdCallback([&loop] { loop.quit(); });
    auto* onWake = new host::FdCallback(serve);
    auto* onTimer = new host::TimerCallback(serve);
    loop.registerEventHandler(onSignal, signals);
    loop.registerEventHandler(onWake, client.wakeDescriptor());
    loop.registerTimer(onTimer, static_cast<Linux::TimerInterval>(kServiceInterval.count()));
    loop.runUntil([] { return false; }, std::chrono::hours(24 * 365));
    loop.unregisterTimer(onTimer);
    loop.unregisterEventHandler(onWake);
    loop.unregisterEventHandler(onSignal);
    onTimer->release();
    onWake->release();
    onSignal->release();
    return !serverGone;
}

int run(const live_options_t& options, int signals)
{
    std::string error;
    host::LoadedPlugin plugin;
    const std::string path = host::plugin_to_load(options.plugin, error);
    if (path.empty() || !host::load_plugin(path, plugin, error))
        return fail(kExitCannotStart, error);
    IEditController* controller = plugin.instance->controller();
    const std::vector<host::ParamInfo> params = host::read_params(controller);
    std::vector<host::ParamChange> settings;
    if (!host::resolve_settings(controller, params, options.settings, settings, error))
        return fail(kExitCannotStart, error);

    if (!options.state.empty()) {
        if (!host::state_file_savable(options.state, error))
            return fail(kExitCannotStart, error);
        if (host::load_state_file(plugin.instance->component(), options.state, error) == host::state_load_t::kRefused)
            return fail(kExitCannotStart, error);
        plugin.instance->syncController();
    }

    std::unique_ptr<LiveClient> client = LiveClient::open(options.name, error);
    if (!client)
        return fail(kExitCannotStart, error);
    if (!client->checkPorts(options.in, options.out, error) || !client->prepare(*plugin.instance, error))
        return fail(kExitCannotStart, error);
    host::ParamChange passBy;
    if (host::program_pass_by(controller, settings, passBy)
        && !client->applyFirst({{passBy.id, passBy.normalized}}, error))
        return fail(kExitCannotStart, error);
    std::vector<std::pair<ParamID, double>> changes;
    for (const host::ParamChange& change : settings)
        changes.emplace_back(change.id, change.normalized);
    if (!client->applyFirst(changes, error))
        return fail(kExitCannotStart, error);

    // The editor's edits reach the processor through the client's queue.
    auto* handler = new host::RecordingComponentHandler();
    LiveClient* audio = client.get();
    handler->onEvent = [audio](const host::EditEvent& event) {
        if (event.kind == host::EditEvent::kPerform)
            audio->queueChange(event.id, event.value);
    };
    controller->setComponentHandler(handler);
    std::unique_ptr<host::EditorRunLoop, void (*)(host::EditorRunLoop*)> loop(
        new host::EditorRunLoop(), [](host::EditorRunLoop* l) { l->release(); });
    std::unique_ptr<LiveEditor> editor;
    auto finish = [&](int status) {
        editor.reset();
        controller->setComponentHandler(nullptr);
        handler->release();
        return status;
    };
    if (options.editor) {
        editor = LiveEditor::open(controller, *loop, "Trumblex44 - " + client->name(), error);
        if (!editor)
            return finish(fail(kExitCannotStart, error));
    }

    std::string connections = "in not connected; out not connected";
    if (!client->activate(error))
        return finish(fail(kExitCannotStart, error));
    if (!options.noConnect && !client->connect(options.in, options.out, true, connections, error)) {
        client->shutdown();
        return finish(fail(kExitCannotStart, error));
    }
    const std::string model = host::current_model_name(controller, params);
    std::printf("trumblex44-live: client \"%s\" at %u Hz, buffer %u, latency %u samples; %s; model %s%s\n",
                client->name().c_str(), client->sampleRate(), client->bufferSize(),
                plugin.instance->processor()->getLatencySamples(), connections.c_str(),
                model.empty() ? "?" : model.c_str(), options.editor ? "; editor open" : "");
    std::fflush(stdout);

    const bool serverStayed = options.editor ? run_with_editor(*client, *loop, *handler, signals)
                                             : run_plain(*client, signals);
    // A stalled server may keep leaving the graph from returning: the state
    // is saved first, and a second stop signal ends the program.
    release_stop_signals(signals);
    // One line says how it ended and where the settings went.
    int status = serverStayed ? 0 : kExitServerGone;
    std::string ending = serverStayed ? "stopped; " : "the JACK server went away; ";
    if (options.state.empty()) {
        ending += "state not saved (no --state FILE)";
    } else if (host::save_state_file(plugin.instance->component(), options.state, error)) {
        ending += "state saved to " + options.state;
    } else {
        ending += "state not saved: " + error;
        status = kExitServerGone;
    }
    std::fprintf(status == 0 ? stdout : stderr, "trumblex44-live: %s\n", ending.c_str());
    std::fflush(stdout);
    client->shutdown();
    status = finish(status);
    client.reset();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    live_options_t options;
    std::string error;
    if (!live_parse_options(argc, argv, options, error))
        return fail(kExitCannotStart, error + " (see --help)");
    if (options.help) {
        std::fputs(live_usage(), stdout);
        return 0;
    }
    if (options.version)
        return host::print_version("trumblex44-live");
    const int signals = block_stop_signals();
    if (signals < 0)
        return fail(kExitCannotStart, "cannot take the stop signals");
    const int status = run(options, signals);
    close(signals);
    return status;
}
