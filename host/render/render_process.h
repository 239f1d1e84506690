// Streams an input file through a started plug-in into the output file.
//
// The plug-in delays its output by its reported latency L and rings on for
// its reported tail T (or the tail the user asks for). The render feeds the
// input followed by L + T frames of silence and drops the first L output
// frames, so output frame n lines up with input frame n and the output holds
// input frames + T frames.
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

// The reported tail in frames; an infinite tail counts as none.
Steinberg::uint32 render_tail_frames(Steinberg::Vst::IAudioProcessor* processor);

// Sets up processing for the file's channels and sample rate: a mono file
// through mono buses when the plug-in accepts them, else through stereo.
bool render_start(host::PluginInstance& plugin, const SF_INFO& info, bool& monoBuses,
                  std::string& error);

// The changes go to the processor in the first block and to the controller;
// parameter changes the processor reports are passed on to the controller.
// tailFrames below 0: the tail the plug-in reports once the changes are in.
bool render_run(host::PluginInstance& plugin, render_input_t& input, RenderOutput& output,
                const std::vector<host::ParamChange>& changes, bool monoBuses, sf_count_t tailFrames,
                render_progress_t& progress, render_result_t& result, std::string& error);
