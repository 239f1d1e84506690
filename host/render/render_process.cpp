/*
 * Drives the offline render. render_start prepares the plug-in with mono or stereo buses, and
 * render_run then streams the file through it in blocks of kRenderBlock frames. The parameter
 * changes are queued into the first block of the silent pre-roll and mirrored to the controller,
 * as are any changes the processor reports back. The main loop reads a block, spreads the file's
 * channels onto the buses and processes it. It drops the first latency frames of output, writes
 * the rest, and stops frame by frame once the input is done and either the tail or a quiet second
 * has run out.
 */
#include "render_process.h"

#include <algorithm>
#include <cmath>

#include "process_data.h"
#include "sample_rates.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Fills up to frames frames, fewer only at the end of the file.
bool read_block(SNDFILE* file, float* interleaved, int channels, sf_count_t frames,
                sf_count_t& got, std::string& error)
{
    // sf_readf_float may return fewer frames than asked for, so the loop repeats until the block
    // is full or a read returns nothing. A short block with no libsndfile error is the end of the
    // file.
    got = 0;
    while (got < frames) {
        const sf_count_t n = sf_readf_float(file, interleaved + got * channels, frames - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got < frames && sf_error(file) != SF_ERR_NO_ERROR) {
        error = std::string("cannot read input: ") + sf_strerror(file);
        return false;
    }
    return true;
}

// Only the last point of each queue is passed on, since it holds the parameter's value at the end
// of the block. Missing or empty queues are skipped.
void pass_to_controller(host::ParamChanges& changes, IEditController* controller)
{
    for (int32 i = 0; i < changes.getParameterCount(); ++i) {
        IParamValueQueue* queue = changes.getParameterData(i);
        if (!queue || queue->getPointCount() <= 0)
            continue;
        int32 offset = 0;
        ParamValue value = 0;
        if (queue->getPoint(queue->getPointCount() - 1, offset, value) == kResultOk)
            controller->setParamNormalized(queue->getParameterId(), value);
    }
}

} // namespace

uint32 render_tail_frames(IAudioProcessor* processor)
{
    const uint32 tail = processor->getTailSamples();
    // With a tail of 0, the output stops at the end of the input.
    return tail == kInfiniteTail ? 0 : tail;
}

bool render_start(host::PluginInstance& plugin, const SF_INFO& info, bool& monoBuses,
                  std::string& error)
{
    // Mono buses are tried only for a mono file. If they are refused, or the file is stereo,
    // stereo buses are tried, and a refusal there yields refused_rate_text's message.
    monoBuses = info.channels == 1 && plugin.start(info.samplerate, kRenderBlock, 1, kOffline);
    if (!monoBuses && !plugin.start(info.samplerate, kRenderBlock, 2, kOffline)) {
        error = host::refused_rate_text(plugin.processor(), info.samplerate, kRenderBlock);
        return false;
    }
    return true;
}

sf_count_t render_pre_roll_frames(int sampleRate)
{
    sf_count_t frames = kRenderBlock;
    // Doubling keeps the length a power-of-two number of blocks. At 44100 Hz a fifth of a second
    // is 8820, so kPreRollFrames decides and 512 doubles to 16384. At 192000 Hz a fifth is 38400,
    // which gives 65536.
    while (frames < kPreRollFrames || frames < sampleRate / 5)
        frames *= 2;
    return frames;
}

bool render_run(host::PluginInstance& plugin, render_input_t& input, RenderOutput& output,
                const std::vector<host::ParamChange>& changes, bool monoBuses, sf_count_t tailFrames,
                render_progress_t& progress, render_result_t& result, std::string& error)
{
    IAudioProcessor* processor = plugin.processor();
    IEditController* controller = plugin.controller();
    const int fileChannels = input.info.channels;
    const int32 busChannels = monoBuses ? 1 : 2;
    const bool tailForced = tailFrames >= 0;
    const sf_count_t quietEnd = input.info.samplerate; // a second below kQuietLevel ends the render

    result = render_result_t();
    result.monoBuses = monoBuses;
    result.latency = processor->getLatencySamples();
    result.tail = tailFrames;

    host::ProcessBuffers buffers(busChannels, busChannels, kRenderBlock, kOffline);
    std::vector<float> fileIn(static_cast<size_t>(kRenderBlock) * fileChannels);
    std::vector<float> fileOut(static_cast<size_t>(kRenderBlock) * fileChannels);

    host::ParamChange passBy;
    // A change found by program_pass_by is sent alone in a zero-frame block, ahead of the others.
    // The first full block then carries the remaining changes on top of it.
    if (host::program_pass_by(controller, changes, passBy)) {
        buffers.inputChanges().add(passBy.id, 0, passBy.normalized);
        controller->setParamNormalized(passBy.id, passBy.normalized);
        processor->process(buffers.prepare(0));
        buffers.inputChanges().clear();
    }
    // These changes stay queued through the first block only; they reach the processor at offset
    // 0, once.
    for (const host::ParamChange& change : changes) {
        buffers.inputChanges().add(change.id, 0, change.normalized);
        controller->setParamNormalized(change.id, change.normalized);
    }

    bool firstBlock = true;
    auto process_block = [&]() {
        ProcessData& data = buffers.prepare(kRenderBlock);
        if (processor->process(data) != kResultOk) {
            error = "the plug-in failed to process a block";
            return false;
        }
        pass_to_controller(buffers.outputChanges(), controller);
        if (firstBlock) {
            // A preset load reports the slot's values; what the command line set after it wins.
            for (const host::ParamChange& change : changes)
                controller->setParamNormalized(change.id, change.normalized);
            buffers.inputChanges().clear();
            firstBlock = false;
            // The tail depends on the model and settings now in force.
            if (!tailForced)
                result.tail = render_tail_frames(processor);
        }
        return true;
    };

    // The settings and the start-up ramps settle on silence, so the file's
    // first sample meets the sound in full; silence gives zeros out.
    for (int32 c = 0; c < busChannels; ++c)
        std::fill(buffers.input(c), buffers.input(c) + kRenderBlock, 0.0f);
    // The sample rate is fixed, so the pre-roll length is constant; at 44100 Hz this is 32 blocks
    // of silence.
    for (sf_count_t done = 0; done < render_pre_roll_frames(input.info.samplerate); done += kRenderBlock) {
        if (!process_block())
            return false;
    }

    // The latency frames at the head of the output are dropped, possibly across several blocks.
    // For example, a latency of 1200 skips 512, then 512, then the first 176 frames of the third
    // block.
    sf_count_t toSkip = result.latency;
    sf_count_t quietRun = 0;
    bool inputDone = false;
    bool finished = false;
    while (!finished) {
        sf_count_t got = 0;
        if (!inputDone) {
            if (!read_block(input.file, fileIn.data(), fileChannels, kRenderBlock, got, error))
                return false;
            // A short read marks the end of the file. After that no more reads are made, and the
            // block is filled entirely with zeros.
            inputDone = got < kRenderBlock;
            result.inputFrames += got;
        }
        // Past the end of the file the plug-in hears silence.
        std::fill(fileIn.begin() + got * fileChannels, fileIn.end(), 0.0f);
        for (int32 c = 0; c < busChannels; ++c) {
            float* bus = buffers.input(c);
            // A mono file on stereo buses feeds its one channel to both buses; a stereo file maps
            // channel to channel.
            const int source = std::min<int>(c, fileChannels - 1);
            for (int32 i = 0; i < kRenderBlock; ++i)
                bus[i] = fileIn[static_cast<size_t>(i) * fileChannels + source];
        }
        if (!process_block())
            return false;

        const sf_count_t start = std::min<sf_count_t>(toSkip, kRenderBlock);
        toSkip -= start;
        sf_count_t count = 0;
        // A stereo bus pair for a mono file: the left channel is the file's.
        for (; count < kRenderBlock - start; ++count) {
            const sf_count_t frame = result.outputFrames + count;
            // The end is checked only past the last input frame. It comes at inputFrames + tail,
            // or, without --tail, after quietEnd consecutive quiet frames, a run that may begin
            // before the input's end. For example, a 1000-frame input with a tail of 500 stops at
            // output frame 1500.
            if (inputDone && frame >= result.inputFrames
                && (frame >= result.inputFrames + result.tail || (!tailForced && quietRun >= quietEnd))) {
                finished = true;
                break;
            }
            bool quiet = true;
            // Only the file's channels are copied and tested, so for a mono file on stereo buses
            // the right output is left out.
            for (int c = 0; c < fileChannels; ++c) {
                const float value = buffers.output(c)[start + count];
                fileOut[static_cast<size_t>(count) * fileChannels + c] = value;
                quiet = quiet && std::fabs(value) < kQuietLevel;
            }
            quietRun = quiet ? quietRun + 1 : 0;
        }
        // count can be 0, when the whole block was latency or the end fell on the block's first
        // frame.
        if (!output.write(fileOut.data(), count, error))
            return false;
        result.outputFrames += count;
        // Progress counts input frames read, so it reaches 100% once the file is read, before the
        // tail is written.
        render_progress_update(progress, result.inputFrames);
    }
    return true;
}
