// Writes the files of the merge benchmark for tools/bench.d/merge.sh: a generated data file of
// about MEGABYTES million bytes and a "TORVELIM.$$1" of FITS saved fits for samples spread over
// it, in the current folder.
//   write_merge_files DATAFILE MEGABYTES FITS
#include <cstdio>
#include <cstdlib>
#include <string>

#include "datafile/merge.h"
#include "generated_data_file.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: write_merge_files DATAFILE MEGABYTES FITS\n");
        return 2;
    }
    const std::uint64_t bytes = std::strtoull(argv[2], nullptr, 10) * 1'000'000;
    const int fits = std::atoi(argv[3]);
    const int samples = torvelim::bench::writeGeneratedDataFile(argv[1], bytes, 11);
    torvelim::bench::writeSavedFits(torvelim::savedFitsFileName, samples, fits);
    return 0;
}
