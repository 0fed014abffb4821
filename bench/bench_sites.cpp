// Speed of the site statistics: torvelim --sites on generated data files of 1,000 and 10,000
// sites of 10 samples each (10 steps a sample, 7 lines and 3 planes a site), whose time should
// grow in proportion to the file; and the drawing of the site screen (target: under 1 ms).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>

#include "app/commands.h"
#include "datafile/file_system.h"
#include "graphics/screen.h"
#include "graphics/site_screen.h"

namespace {

// A data file of `sites` sites, 100 to a collection.
std::string writeSitesFile(int sites) {
    const std::string name = "bench_sites_" + std::to_string(sites) + ".DAT";
    std::ofstream out(name, std::ios::binary);
    // The fixed seed gives the same directions on each run of one build, so timings of separate
    // runs compare like with like.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    char line[256];
    for (int site = 0; site < sites; ++site) {
        // Site 0 passes this test too, so a COL record comes before the first site; site 250, for
        // example, falls under PB2. Each snprintf fills the buffer while the arguments of write
        // are evaluated, and its return value is the length written, which leaves out the closing
        // null. That holds only while a record fits in the 256 bytes.
        if (site % 100 == 0)
            out.write(line, std::snprintf(line, sizeof line, "COL,\"PB%d\",%d,\"gerado\"\r\n",
                                          site / 100, site / 100));
        out.write(line, std::snprintf(line, sizeof line,
                                      "SIT,%d,12,5,1987, -%d,30,15, -47,10,5,650.55,12.25\r\n",
                                      site, site % 80));
        out.write(line,
                  std::snprintf(line, sizeof line, "BLO,\"%d\",12,3,5,180,12.55,3.45,0\r\n", site));
        for (int sample = 0; sample < 10; ++sample) {
            out.write(line,
                      std::snprintf(line, sizeof line,
                                    "AMO,\"%dA\",2.2,11,\"\",\"AF\",10,20,\"\",0,0\r\n", sample));
            if (sample < 7)
                out.write(line, std::snprintf(line, sizeof line,
                                              "\"DIR\" %.1f,%.1f 2.1 \"10,15,20,25,30\"\r\n",
                                              340 + 20 * unit(random), 30 + 20 * unit(random)));
            else
                out.write(line, std::snprintf(line, sizeof line,
                                              "\"PLA\" %.1f,%.1f 3.5 5 \"10,15,20,25,30\"\r\n",
                                              360 * unit(random), 20 * unit(random) - 10));
            // Starts again for each sample and falls by a fifth per step: the first step is
            // written as 1.0000E-03, the tenth as 1.3422E-04.
            double intensity = 1e-3;
            for (int k = 0; k < 10; ++k) {
                // The labels run from 0 to 45 in fives, so the list "10,15,20,25,30" in the DIR
                // and PLA records names steps that exist (k = 2 to 6).
                out.write(line, std::snprintf(line, sizeof line, "LAV,\"%d\",%.1f,%.1f,%.4E\r\n",
                                              k * 5, 340 + 20 * unit(random),
                                              30 + 20 * unit(random), intensity));
                intensity *= 0.8;
            }
            out.write(line, std::snprintf(line, sizeof line, "FIM\r\n"));
        }
    }
    // The stream closes as the function returns, so the caller finds the file complete on disk.
    return name;
}

// Output that is counted and dropped.
class CountingBuffer : public std::streambuf {
  public:
    std::size_t count = 0;

  protected:
    // No put area is ever set, so characters put singly all arrive here. Handing back the
    // character reports success.
    int_type overflow(int_type c) override {
        ++count;
        return c;
    }
    // Returning less than n would make the stream set its bad bit.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        count += static_cast<std::size_t>(n);
        return n;
    }
};

// The file is written before the loop and removed after it, so neither is timed.
void sitesOfGeneratedFile(benchmark::State& state) {
    const std::string name = writeSitesFile(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        CountingBuffer buffer;
        std::ostream out(&buffer);
        torvelim::sitesCommand(name, out, torvelim::SitesForm::jsonLines,
                               torvelim::systemFileSystem());
        benchmark::DoNotOptimize(buffer.count);
    }
    // Items are sites, so time in proportion to the file shows as about the same rate for 1,000
    // and 10,000.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    std::remove(name.c_str());
}
BENCHMARK(sitesOfGeneratedFile)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// A page of 19 sites; the one under the cursor has 7 lines and 3 planes.
void drawSiteScreenOfTenDirections(benchmark::State& state) {
    std::vector<torvelim::SiteScreenEntry> sites;
    for (int i = 0; i < 19; ++i) {
        torvelim::SiteScreenEntry& site = sites.emplace_back();
        site.name = "PB " + std::to_string(i);
        for (int k = 0; k < 10; ++k)
            site.directions.push_back(
                {k >= 7, std::fmod(337.0 + 7 * k + i, 360.0), 30 + 3.0 * k - (k >= 7 ? 40 : 0)});
        // Worked out before the loop, so the timing covers the drawing alone.
        site.mean = torvelim::siteMean(site.directions);
    }
    torvelim::Screen screen;
    for (auto _ : state) {
        torvelim::SiteScreenLayout layout = torvelim::drawSiteScreen(screen, sites, 5);
        benchmark::DoNotOptimize(layout);
        // Passing the pixel pointer out, with the clobber after it, makes the compiler treat the
        // pixels as read, so it can't drop the drawing.
        benchmark::DoNotOptimize(screen.raster.bits().data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(drawSiteScreenOfTenDirections)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
