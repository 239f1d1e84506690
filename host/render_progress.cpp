#include "render_progress.h"

#include <cstdio>
#include <unistd.h>

namespace {

constexpr int kBarWidth = 40;

} // namespace

void render_progress_begin(render_progress_t& progress, bool wanted, sf_count_t total)
{
    progress = render_progress_t();
    progress.enabled = wanted && isatty(STDERR_FILENO);
    progress.total = total > 0 ? total : 0;
}

void render_progress_update(render_progress_t& progress, sf_count_t done)
{
    if (!progress.enabled || progress.total == 0)
        return;
    if (done > progress.total)
        done = progress.total;
    const int percent = static_cast<int>(done * 100 / progress.total);
    if (percent == progress.shown)
        return;
    progress.shown = percent;

    char bar[kBarWidth + 1];
    const int filled = percent * kBarWidth / 100;
    for (int i = 0; i < kBarWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, percent);
    std::fflush(stderr);
}

void render_progress_end(render_progress_t& progress)
{
    if (progress.enabled && progress.shown >= 0) {
        std::fprintf(stderr, "\r\033[K");
        std::fflush(stderr);
    }
    progress.shown = -1;
}
