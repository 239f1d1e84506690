// Small helpers shared by the module kinds and the engine.
#pragma once

#include <cstdint>

extern const uint32_t sampleRateTable[16];

constexpr uint32_t kDefaultRateCode = 8; // 44100 Hz

// 0 and the table's rate for a code below 16; otherwise 44100 and -1.
int32_t rateFromCode(uint32_t code, uint32_t* rate);
// 0 and the code of an exact match; otherwise -1 with the code left at 8.
int32_t codeFromRate(uint32_t rate, uint32_t* code);
// Position of the last entry equal to channel; -1 (position untouched) when absent.
int32_t findChannelIndex(const uint32_t* channelIndex, uint32_t count, uint32_t channel,
                         uint32_t* position);
// Carves a pointer table and count buffers of length floats out of block; the
// first buffer starts on the alignment after the table. Returns the end address.
void* layoutChannelBuffers(void* block, uint32_t count, uint32_t length, uint32_t alignment);
