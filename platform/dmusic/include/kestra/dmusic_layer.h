// Layer-only services of the DirectMusic area, for the tests and the fuzz targets.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestra {

// The performance's mixing format: 16-bit signed stereo, interleaved.
constexpr int kMixRate = 22050;
constexpr int kMixChannels = 2;
// The longest sound a segment holds: ten minutes, 53 MB in the mixing format (the game loops
// a 26 s piece; a longer file is refused from its header before any of it is decoded).
constexpr size_t kMaxSegmentFrames = size_t(kMixRate) * 600;

// Reads a WAV file's bytes into interleaved mixing-format samples. Returns S_OK, or
// DMUS_E_LOADER_FAILEDCREATE (and leaves samples empty) for anything it cannot take.
HRESULT readWave(const uint8_t* data, size_t size, std::vector<int16_t>& samples);

}  // namespace kestra
