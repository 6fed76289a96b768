/*
 * Builds the synthetic product in two steps: sizes and names are planned first, then each file is
 * filled on its own from its length and seed. Nothing here depends on the clock or a random device
 * except the timers, so repeated runs get identical files.
 */
#include "bench_product.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace talvona::bench {

std::vector<ProductFile> MakeProduct(int count, uint64_t totalBytes) {
    // With 300 files and 500 MiB: 10 packages of 30 MiB, and 290 small files of 723155 bytes.
    const int large = std::max(1, count / 30);
    const uint64_t largeBytes = totalBytes * 6 / 10 / static_cast<uint64_t>(large);
    const uint64_t smallBytes = (totalBytes - largeBytes * static_cast<uint64_t>(large)) / static_cast<uint64_t>(std::max(1, count - large));
    std::vector<ProductFile> files;
    uint64_t placed = 0;
    for (int i = 0; i < count; ++i) {
        const bool big = i < large;
        const char* category = big ? "Download" : (i % 5 == 0 ? "DLL" : "APP");
        uint64_t bytes = big ? largeBytes : smallBytes;
        // The last file absorbs what the integer divisions dropped, so the sizes add up to
        // totalBytes exactly; here it gets 723405 bytes.
        if (i == count - 1) bytes = totalBytes - placed;
        placed += bytes;
        char name[64];
        // These conditions must match the category choice above; i keeps the names unique.
        std::snprintf(name, sizeof name, big ? "Package%02d.7z" : (i % 5 == 0 ? "Lib%03d.dll" : "Prog%03d.exe"), i);
        files.push_back({name, category, bytes});
    }
    return files;
}

void WriteContent(const std::string& path, uint64_t bytes, uint64_t seed) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    uint64_t state = 0x9E3779B97F4A7C15ull ^ bytes ^ (seed * 0xD1B54A32D192ED03ull);
    for (char& c : block) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        c = static_cast<char>(state);
    }
    // The 1 MiB block repeats in longer files, and the final write is cut to what is left.
    for (uint64_t left = bytes; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, block.size()));
        out.write(block.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
}

std::string ProductPreset(const std::vector<ProductFile>& files) {
    std::string preset = "[POS]\r\n";
    for (const ProductFile& file : files) preset += file.entry + "=" + file.category + "\r\n";
    return preset + "\r\n[COMMON]\r\n";
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double TimedCommand(const std::string& command) {
    const auto start = std::chrono::steady_clock::now();
    return std::system(command.c_str()) == 0 ? Seconds(start) : -1;
}

}  // namespace talvona::bench
