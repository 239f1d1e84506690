/*
 * Draws the progress bar. Begin decides once whether to draw at all, update redraws only when the
 * whole percentage changes, and end erases whatever was drawn. Each draw returns to the start of
 * the line and clears it, so a single line is rewritten in place.
 */
#include "render_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kMaxBarWidth = 40;
// "rendering [" + "] 100%" around the bar, and the last column left free so
// that the terminal never wraps the line.
constexpr int kFrameWidth = 17 + 1;
constexpr int kShortWidth = 15 + 1; // "rendering  100%"

int terminal_columns()
{
    winsize size{};
    // When the size cannot be read, or reads as 0, 80 columns are assumed.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0)
        return 80;
    return size.ws_col;
}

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
    // For example, 30000 of 120000 frames gives 25. done is capped at total, so the display never
    // exceeds 100.
    const int percent = static_cast<int>(done * 100 / progress.total);
    if (percent == progress.shown)
        return;
    progress.shown = percent;

    // Asked each time: the user may resize the terminal while it renders.
    const int columns = terminal_columns();
    int width = columns - kFrameWidth;
    if (width > kMaxBarWidth)
        width = kMaxBarWidth;
    // The layout shrinks with the terminal. A bar of at least 5 marks needs 23 columns; below
    // that, "rendering  NN%" needs 16 and the bare percentage needs 5. Anything narrower draws
    // nothing.
    if (width >= 5) {
        char bar[kMaxBarWidth + 1];
        const int filled = percent * width / 100;
        for (int i = 0; i < width; ++i)
            bar[i] = i < filled ? '#' : '.';
        bar[width] = '\0';
        std::fprintf(stderr, "\r\033[Krendering [%s] %3d%%", bar, percent);
    } else if (columns >= kShortWidth) {
        std::fprintf(stderr, "\r\033[Krendering  %3d%%", percent);
    } else if (columns >= 5) {
        std::fprintf(stderr, "\r\033[K%3d%%", percent);
    }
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
