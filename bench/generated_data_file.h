// A large data file for the benchmarks: collections, sites and blocks with samples of 8 to 20
// steps, the way a laboratory writes them, until the file reaches a given size.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

namespace torvelim::bench {

// Writes the file and returns the number of samples in it. Sample s (from 0) has the label
// PB<s / 500><s / 10>-<s>A. Site and block values include tenths ties (650.55, 12.55), so a
// merge of the file rounds them.
inline int writeGeneratedDataFile(const std::string& name, std::uint64_t targetBytes,
                                  unsigned seed) {
    std::ofstream out(name, std::ios::binary);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0, 1);
    std::uint64_t written = 0;
    char line[256];
    auto put = [&](int length) {
        out.write(line, length);
        written += static_cast<std::uint64_t>(length);
    };
    int sample = 0;
    for (; written < targetBytes; ++sample) {
        if (sample % 500 == 0)
            put(std::snprintf(line, sizeof line, "COL,\"PB%d\",%d,\"gerado\"\r\n", sample / 500,
                              sample / 500));
        if (sample % 50 == 0)
            put(std::snprintf(line, sizeof line,
                              "SIT,%d,12,5,1987, -22,30,15, -47,10,5,650.55,12.25\r\n",
                              sample / 50));
        if (sample % 10 == 0)
            put(std::snprintf(line, sizeof line, "BLO,\"%d\",12,3,5,180,12.55,3.45,0\r\n",
                              sample / 10));
        put(std::snprintf(line, sizeof line,
                          "AMO,\"%dA\",2.2,11,\"\",\"AF\",%.1f,%.1f,\"\",0,0\r\n", sample,
                          360 * unit(random), 90 * unit(random)));
        const int steps = 8 + sample % 13;
        double intensity = 1e-3 * (1 + unit(random));
        for (int k = 0; k < steps; ++k) {
            put(std::snprintf(line, sizeof line, "LAV,\"%d\",%.1f,%.1f,%.4E\r\n", k * 5,
                              340 + 20 * unit(random), 30 + 20 * unit(random), intensity));
            intensity *= 0.8;
        }
        put(std::snprintf(line, sizeof line, "FIM\r\n"));
    }
    return sample;
}

// `fits` saved-fit records, as G writes them, for samples spread evenly over a file of
// `samples` samples written by writeGeneratedDataFile.
inline void writeSavedFits(const std::string& name, int samples, int fits) {
    std::ofstream out(name, std::ios::binary);
    char line[256];
    for (int fit = 0; fit < fits; ++fit) {
        int sample = static_cast<int>(static_cast<long long>(fit) * samples / fits);
        int length = std::snprintf(line, sizeof line,
                                   "\"PB%d%d-%dA\" %5.1f %5.1f %5.1f  \"20,25,30,35,CENTRO\"\r\n",
                                   sample / 500, sample / 10, sample, 0.1 * (fit % 3600),
                                   0.1 * (fit % 1800) - 90, 0.1 * (fit % 150));
        out.write(line, length);
    }
}

}  // namespace torvelim::bench
