// The figures every benchmark reports: time per stereo frame and how many
// seconds of audio at rate one second of CPU makes, as counters and as one
// summary line per benchmark after Google Benchmark's own table.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

inline void setFrameCounters(benchmark::State& state, int framesPerIteration, double rate)
{
    const double frames = static_cast<double>(state.iterations()) * framesPerIteration;
    state.counters["time_per_frame"] =
        benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["realtime"] = benchmark::Counter(frames / rate, benchmark::Counter::kIsRate);
}

class FrameSummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto it = run.counters.find("time_per_frame");
            if (run.error_occurred || it == run.counters.end() || !(it->second.value > 0.0))
                continue;
            const std::string name = run.report_label.empty() ? run.benchmark_name()
                                                              : run.benchmark_name() + " " + run.report_label;
            lines.push_back({name, it->second.value * 1e9});
        }
    }

    void printSummary(double rate) const
    {
        std::printf("\nPer stereo frame at %.1f kHz (CPU time):\n", rate / 1000.0);
        for (const Line& line : lines)
            std::printf("  %-38s %7.2f ns per stereo frame, real-time factor %6.0f\n", line.name.c_str(),
                        line.ns, 1e9 / (line.ns * rate));
    }

private:
    struct Line {
        std::string name;
        double ns;
    };
    std::vector<Line> lines;
};
