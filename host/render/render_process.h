// Streams an input file through a started plug-in into the output file.
//
// The plug-in runs on silence first, until its settings and start-up ramps
// have settled. It delays its output by its reported latency L and rings on
// for its reported tail T (or the tail the user asks for). The render feeds
// the input followed by silence and drops the first L output frames, so output
// frame n lines up with input frame n. After the input the output ends when it
// has stayed below kQuietLevel for a second or after T frames, whichever comes
// first; a tail the user asks for is kept whole.
#pragma once

#include <string>
#include <vector>

#include "plugin_loader.h"
#include "render_audio_file.h"
#include "param_settings.h"
#include "render_progress.h"

struct render_result_t {
    sf_count_t inputFrames = 0;
    sf_count_t outputFrames = 0;
    Steinberg::uint32 latency = 0;
    sf_count_t tail = 0;
    bool monoBuses = false; // mono file fed through a mono/mono arrangement
};

constexpr Steinberg::int32 kRenderBlock = 512;
constexpr float kQuietLevel = 1e-6f; // -120 dBFS

// The silence before the file: at least a fifth of a second and
// kPreRollFrames (the gains' start-up ramps run about 4400 samples at any
// rate), a power of two blocks, so that it is a whole number of the cycles of
// a graph such as PipeWire's.
constexpr sf_count_t kPreRollFrames = 16384;
sf_count_t render_pre_roll_frames(int sampleRate);

// The reported tail in frames; an infinite tail counts as none.
Steinberg::uint32 render_tail_frames(Steinberg::Vst::IAudioProcessor* processor);

// Sets up processing for the file's channels and sample rate: a mono file
// through mono buses when the plug-in accepts them, else through stereo.
bool render_start(host::PluginInstance& plugin, const SF_INFO& info, bool& monoBuses,
                  std::string& error);

// The changes go to the processor in the first block and to the controller;
// parameter changes the processor reports are passed on to the controller.
// tailFrames below 0: the tail the plug-in reports once the changes are in,
// cut short by a second of quiet.
bool render_run(host::PluginInstance& plugin, render_input_t& input, RenderOutput& output,
                const std::vector<host::ParamChange>& changes, bool monoBuses, sf_count_t tailFrames,
                render_progress_t& progress, render_result_t& result, std::string& error);
