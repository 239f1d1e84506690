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
    const int perMille = static_cast<int>(done * 1000 / progress.total);
    if (perMille == progress.shown)
        return;
    progress.shown = perMille;

    char bar[kBarWidth + 1];
    const int filled = perMille * kBarWidth / 1000;
    for (int i = 0; i < kBarWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, perMille / 10);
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
