// A one-line progress bar on standard error, drawn only on a terminal.
#pragma once

#include <sndfile.h>

struct render_progress_t {
    bool enabled = false;
    sf_count_t total = 0; // frames; 0 when the file does not say
    int shown = -1;       // percentage last drawn
};

void render_progress_begin(render_progress_t& progress, bool wanted, sf_count_t total);
void render_progress_update(render_progress_t& progress, sf_count_t done);
// Erases the bar so that later messages start on a clean line.
void render_progress_end(render_progress_t& progress);
