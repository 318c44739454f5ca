// The single-pass page extractor against the six literal replace/split/rejoin steps, over a realistic
// 60-entry page and a 20 MB page, the JSON reader over a JSON answer of 30 records, and the Bing reader over
// an async answer of 35 results. Prints each time, the speed-up, the peak memory the single pass allocates
// beyond the page itself, and the Bing reader's time as a share of the page wait beside it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>

#include "collect/bing_answer.h"
#include "collect/json_answer.h"
#include "collect/page_extractor.h"
#include "tests/support/bing_stand_in.h"
#include "tests/support/literal_extractor.h"
#include "tests/support/result_page.h"

namespace {

// Bytes held through operator new at this moment, and the highest figure since Measure last reset
// it. Atomic because the replaced operators serve every thread of the program.
std::atomic<std::size_t> liveBytes{0};
std::atomic<std::size_t> peakBytes{0};

// Counts the block's usable size, which malloc can report again at release, so no size has to be
// stored with the block.
void* Allocate(std::size_t size) {
    // malloc(0) may return null, which the check below would take for a failed allocation.
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    const std::size_t live = liveBytes += malloc_usable_size(p);
    // Raises the peak to live unless it is already as high. A failed exchange reloads peak, so the
    // loop ends either when this thread has stored its figure or when another has stored one at
    // least as large.
    for (std::size_t peak = peakBytes; live > peak && !peakBytes.compare_exchange_weak(peak, live);) {
    }
    return p;
}

void Release(void* p) {
    if (p != nullptr) {
        // Must come before free: the block's size cannot be asked for afterwards.
        liveBytes -= malloc_usable_size(p);
        std::free(p);
    }
}

const std::string& RealisticPage() {
    static const std::string page = korvel::test::MakeResultPage([] {
        auto entries = korvel::test::MakeEntries(1, 60, "http://img.example.com");
        // Every second entry, from index 0, gets a relay address, so the page mixes both kinds of
        // address.
        for (std::size_t i = 0; i < entries.size(); i += 2) {
            entries[i].address = korvel::test::RelayAddress(static_cast<int>(i));
        }
        return entries;
    }());
    return page;
}

const std::string& LargePage() {
    static const std::string page = [] {
        std::string text;
        // The shift binds before the comparison: the limit is 20 x 1,048,576 = 20,971,520 bytes.
        // Whole pages are appended, so the text passes the limit by less than one page and no
        // entry is cut.
        while (text.size() < 20u << 20) {
            text += RealisticPage();
        }
        return text;
    }();
    return page;
}

// Times extract over the page and records how far the live bytes rise above their level just
// before each call. The page exists before the loop starts, so it is not in that figure; the
// result extract returns is.
template <typename Extract>
void Measure(benchmark::State& state, const std::string& page, Extract extract) {
    std::size_t peakExtra = 0;
    for (auto _ : state) {
        const std::size_t before = liveBytes;
        // Starts the peak afresh for this iteration; otherwise it would still hold the page's
        // construction or an earlier, higher call.
        peakBytes = before;
        // The result is destroyed at the end of this statement, but the peak has already recorded
        // it.
        benchmark::DoNotOptimize(extract(page));
        peakExtra = std::max(peakExtra, peakBytes - before);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * page.size()));
    state.counters["page_bytes"] = static_cast<double>(page.size());
    state.counters["peak_extra_bytes"] = static_cast<double>(peakExtra);
}

auto SinglePass = [](const std::string& page) { return korvel::ExtractEntries(page); };
auto Literal = [](const std::string& page) { return korvel::test::LiteralExtract(page); };

void BM_SinglePass_Realistic(benchmark::State& state) {
    Measure(state, RealisticPage(), SinglePass);
}
void BM_Literal_Realistic(benchmark::State& state) {
    Measure(state, RealisticPage(), Literal);
}
void BM_SinglePass_20MB(benchmark::State& state) {
    Measure(state, LargePage(), SinglePass);
}
void BM_Literal_20MB(benchmark::State& state) {
    Measure(state, LargePage(), Literal);
}

// The service's JSON answer of 30 records, as the pass reads it: as JSON (target: at most 1 ms).
void BM_JsonAnswer30Records(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count.
    static const std::string answer =
        korvel::test::MakeJsonAnswer(korvel::test::MakeEntries(1, 30, "http://img.example.com"));
    Measure(state, answer, [](const std::string& text) { return korvel::ReadJsonAnswer(text); });
}

// Bing's async answer of 35 results, as the pass reads it (target: under 1% of the 500 ms page wait). The
// results are set in about 150 KB of the markup and script a real answer carries around them.
void BM_BingAnswer35Results(benchmark::State& state) {
    static const std::string answer = [] {
        std::string markup;
        while (markup.size() < 75'000) {
            markup +=
                "<div class=\"iuscp varh\" data-evt=\"1\"><div class=\"infopt\"><a class=\"inflnk\" "
                "href=\"/images/search?view=detailV2&amp;q=cat\" aria-label=\"cat &amp; dog\">"
                "<span class=\"nowrap\">1000&#215;1000</span></a></div></div>\n";
        }
        std::string script = "<script type=\"text/javascript\">";
        while (script.size() < 75'000) {
            script += "var _w=window;_w.b&&_w.b.push({k:'<a href=\"x\">',v:[1,2,3]});\n";
        }
        return script + "</script>" + markup +
               korvel::test::MakeBingAnswer(korvel::test::MakeBingEntries(1, 35, "http://img.example.com"));
    }();
    Measure(state, answer, [](const std::string& text) { return korvel::ReadBingAnswer(text); });
}

BENCHMARK(BM_JsonAnswer30Records)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BingAnswer35Results)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SinglePass_Realistic);
BENCHMARK(BM_Literal_Realistic);
BENCHMARK(BM_SinglePass_20MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Literal_20MB)->Unit(benchmark::kMillisecond);

// Keeps each run's time and counters so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Prints as usual, then files the figures by benchmark name; a later run of the same name
    // replaces the earlier one.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            if (const auto peak = run.counters.find("peak_extra_bytes"); peak != run.counters.end()) {
                peaks[run.benchmark_name()] = peak->second;
                // Measure sets both counters together, so at() finds this one whenever the peak is
                // present.
                pages[run.benchmark_name()] = run.counters.at("page_bytes");
            }
        }
    }
    std::map<std::string, double> times, peaks, pages;
};

}  // namespace

// These replacements route the program's ordinary new and delete through the counters. Direct
// malloc calls and over-aligned allocations are not counted.
void* operator new(std::size_t size) {
    return Allocate(size);
}
void* operator new[](std::size_t size) {
    return Allocate(size);
}
void operator delete(void* p) noexcept {
    Release(p);
}
void operator delete[](void* p) noexcept {
    Release(p);
}
// The size passed in is ignored: Release must subtract the usable size that Allocate added, which
// can be larger than the size requested.
void operator delete(void* p, std::size_t) noexcept {
    Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    Release(p);
}

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char* size : {"Realistic", "20MB"}) {
        const std::string fast = std::string("BM_SinglePass_") + size;
        const std::string slow = std::string("BM_Literal_") + size;
        if (reporter.times.contains(fast) && reporter.times.contains(slow)) {
            std::printf(
                "%s page: single pass %.0fx faster than the literal steps; peak extra memory %.0f bytes "
                "for a %.0f byte page (%.1f%%)\n",
                size, reporter.times[slow] / reporter.times[fast], reporter.peaks[fast], reporter.pages[fast],
                100.0 * reporter.peaks[fast] / reporter.pages[fast]);
        }
    }
    if (reporter.times.contains("BM_JsonAnswer30Records")) {
        std::printf("JSON answer of 30 records: %.3f ms to read (target <= 1 ms)\n",
                    reporter.times["BM_JsonAnswer30Records"] / 1000.0);
    }
    if (reporter.times.contains("BM_BingAnswer35Results")) {
        const double ms = reporter.times["BM_BingAnswer35Results"] / 1000.0;
        std::printf(
            "Bing answer of 35 results (%.0f bytes): %.3f ms to read, %.3f%% of its 500 ms page wait "
            "(target < 1%%)\n",
            reporter.pages["BM_BingAnswer35Results"], ms, 100.0 * ms / 500.0);
    }
    benchmark::Shutdown();
}
