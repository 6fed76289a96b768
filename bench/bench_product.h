// The generated product the install and upgrade benchmarks serve: a few large packages and many small
// programs, libraries and forms, with random-looking content, and the timing helpers they share.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace talvona::bench {

struct ProductFile {
    std::string entry;     // as the preset file lists it
    std::string category;  // APP, DLL or Download
    uint64_t bytes;
};

// count files of totalBytes in all: a thirtieth of them packages holding six tenths of the bytes.
std::vector<ProductFile> MakeProduct(int count, uint64_t totalBytes);
// Writes bytes of random-looking content (seeded by seed and the length), so that neither side profits
// from sparse files or compression, and another seed gives other bytes.
void WriteContent(const std::string& path, uint64_t bytes, uint64_t seed = 0);
// The preset file listing the files in its [POS] section.
std::string ProductPreset(const std::vector<ProductFile>& files);

double Seconds(std::chrono::steady_clock::time_point since);
// Seconds a shell command takes; a negative value when it fails.
double TimedCommand(const std::string& command);

}  // namespace talvona::bench
