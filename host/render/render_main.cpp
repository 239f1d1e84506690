// trumblex44-render: renders an audio file through the plug-in, loaded from its
// bundle through the class factory like any VST 3 host loads it.
//
// Exit status: 0 done, 1 the render failed (read/write error, processing
// failed), 2 bad input or a start-up error (options, files, names, values,
// a sample rate the plug-in refuses). Every error is one line on
// standard error, and no output or temporary file is left behind.

#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "param_settings.h"
#include "plugin_loader.h"
#include "plugin_location.h"
#include "program_version.h"
#include "render_audio_file.h"
#include "render_format.h"
#include "render_options.h"
#include "render_process.h"
#include "render_progress.h"
#include "state_file.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Status 0 is returned directly; these two are the failing statuses.
constexpr int kExitFailed = 1;
constexpr int kExitBadInput = 2;

// Prefixes every message with the program name so each error is one line on standard error. It
// returns the status so a caller can write return fail(...).
int fail(int status, const std::string& message)
{
    std::fprintf(stderr, "trumblex44-render: %s\n", message.c_str());
    return status;
}

// Loads the plug-in the same way render does, then prints each parameter's range and unit. The
// default column is the text of the parameter's current normalized value. Latency and tail are
// read only after a stereo start at 44100 Hz, because the processor reports them once it is set
// up. If that start is refused, the line is simply omitted and the status is unaffected.
int list(const render_options_t& options)
{
    host::LoadedPlugin plugin;
    std::string error;
    const std::string path = host::plugin_to_load(options.plugin, error);
    if (path.empty() || !host::load_plugin(path, plugin, error))
        return fail(kExitBadInput, error);
    IEditController* controller = plugin.instance->controller();
    const std::vector<host::ParamInfo> params = host::read_params(controller);

    std::printf("Parameters (--set TITLE=PLAIN):\n");
    std::printf("  %-12s  %-8s  %-8s  %-5s  %s\n", "title", "min", "max", "unit", "default");
    for (const host::ParamInfo& param : params) {
        const std::string value = host::param_value_text(controller, param.id, controller->getParamNormalized(param.id));
        std::printf("  %-12s  %-8g  %-8g  %-5s  %s\n", param.title.c_str(), param.minPlain, param.maxPlain,
                    param.unit.empty() ? "-" : param.unit.c_str(), value.c_str());
    }
    std::printf("Models (--model NAME or --model NUMBER):\n");
    // Model number m is printed as minPlain + m, so with a minimum of 0 the names are numbered 0,
    // 1, 2 and so on. When there is no Model parameter, no models are listed.
    if (const host::ParamInfo* model = host::find_param(params, "Model"))
        for (size_t m = 0; m < model->valueNames.size(); ++m)
            std::printf("  %g  %s\n", model->minPlain + static_cast<double>(m), model->valueNames[m].c_str());

    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 44100;
    bool monoBuses = false;
    if (render_start(*plugin.instance, info, monoBuses, error)) {
        IAudioProcessor* processor = plugin.instance->processor();
        std::printf("Latency: %u samples (removed from the output); tail: %u samples (at most, added to it)\n",
                    processor->getLatencySamples(), render_tail_frames(processor));
        plugin.instance->stop();
    }
    // A failed flush, for example a closed or full stdout, turns the listing into status 1.
    return std::fflush(stdout) == 0 ? 0 : kExitFailed;
}

// Every check that depends on the user's input comes before the output file is created, so those
// failures return 2 with nothing written: files, parameter names and values, the state file, and
// the sample rate. Once create has succeeded, a failed render or commit goes through discard,
// which removes the temporary file.
int render(const render_options_t& options)
{
    std::string error;
    render_input_t input;
    if (!render_open_input(options.input, input, error))
        return fail(kExitBadInput, error);
    // Closes the input on every return path, including the early failures below.
    struct Closer {
        render_input_t& input;
        ~Closer() { render_close_input(input); }
    } closer{input};

    render_target_t target;
    if (!render_resolve_output(options.output, input, target, error))
        return fail(kExitBadInput, error);
    render_format_t format;
    if (!render_choose_format(options.output, input.info, format, error))
        return fail(kExitBadInput, error);

    host::LoadedPlugin plugin;
    const std::string path = host::plugin_to_load(options.plugin, error);
    if (path.empty() || !host::load_plugin(path, plugin, error))
        return fail(kExitBadInput, error);
    IEditController* controller = plugin.instance->controller();
    const std::vector<host::ParamInfo> params = host::read_params(controller);
    std::vector<host::ParamChange> changes;
    // Names and values are checked here against the loaded plug-in's parameters. The resulting
    // changes are applied later, inside render_run.
    if (!host::resolve_settings(controller, params, options.settings, changes, error))
        return fail(kExitBadInput, error);
    // The state is loaded before processing starts. The controller is then synced so that
    // --preset, --model and --set apply on top of the loaded values.
    if (!options.state.empty()) {
        const host::state_load_t loaded = host::load_state_file(plugin.instance->component(), options.state, error);
        if (loaded == host::state_load_t::kMissing)
            return fail(kExitBadInput, "no state file \"" + options.state + "\"");
        if (loaded == host::state_load_t::kRefused)
            return fail(kExitBadInput, error);
        plugin.instance->syncController();
    }

    bool monoBuses = false;
    if (!render_start(*plugin.instance, input.info, monoBuses, error))
        return fail(kExitBadInput, error);

    RenderOutput output;
    if (!output.create(target, input.info, format.format, format.clips, error))
        return fail(kExitBadInput, error);

    render_progress_t progress;
    render_progress_begin(progress, !options.quiet, input.info.frames);
    render_result_t result;
    // A negative tailSeconds means no --tail was given, and -1 asks render_run to use the
    // plug-in's reported tail. Otherwise seconds become frames at the input's rate; for example,
    // 1.5 s at 48000 Hz gives 72000 frames.
    const sf_count_t tail =
        options.tailSeconds < 0 ? -1 : std::llround(options.tailSeconds * input.info.samplerate);
    const bool rendered =
        render_run(*plugin.instance, input, output, changes, monoBuses, tail, progress, result, error);
    // The bar is erased before any error or summary line is printed. Processing is stopped whether
    // or not the render succeeded.
    render_progress_end(progress);
    plugin.instance->stop();
    // commit is attempted only after a successful render, and either failure leaves no output
    // file.
    if (!rendered || !output.commit(error)) {
        output.discard();
        return fail(kExitFailed, error);
    }

    if (!options.quiet) {
        const std::string model = host::current_model_name(controller, params);
        std::string clipped;
        // The clip count is reported only for integer formats, since only there are values beyond
        // ±1.0 clipped.
        if (format.clips) {
            const sf_count_t count = output.clippedSamples();
            clipped = count == 0 ? ", no samples clipped"
                                 : ", " + std::to_string(count) + (count == 1 ? " sample" : " samples") + " clipped";
        }
        std::fprintf(stderr, "trumblex44-render: %s: %lld frames at %d Hz, %s%s%s%s\n", options.output.c_str(),
                     static_cast<long long>(result.outputFrames), input.info.samplerate, format.description.c_str(),
                     model.empty() ? "" : ", model ", model.c_str(), clipped.c_str());
    }
    return 0;
}

} // namespace

// A parse error adds a pointer to --help. Help and version take precedence over --list and the
// render, and neither loads the plug-in.
int main(int argc, char** argv)
{
    // A file-size limit then fails a write with a message instead of killing us.
    std::signal(SIGXFSZ, SIG_IGN);
    render_options_t options;
    std::string error;
    if (!render_parse_options(argc, argv, options, error))
        return fail(kExitBadInput, error + " (see --help)");
    if (options.help) {
        std::fputs(render_usage(), stdout);
        return std::fflush(stdout) == 0 ? 0 : kExitFailed;
    }
    if (options.version)
        return host::print_version("trumblex44-render");
    return options.list ? list(options) : render(options);
}
