// Throughput of the parse and render roads over a generated calendar export, each next to
// the "floor": the least work any parser must do (split into logical lines, find each
// line's first ':' outside double quotes). Run: ./build/bench/sked_bench
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "sked.h"
#include "stress_inputs.h"
#include "usecases.h"

namespace {

std::string generate(int events) {
    std::string cmd = std::string(SKED_PYTHON) + " " + SKED_GEN_CALENDAR + " --events " +
                      std::to_string(events);
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    if (out.empty()) {
        std::fprintf(stderr, "could not run %s\n", cmd.c_str());
        std::exit(1);
    }
    return out;
}

const std::string &calendar(int mb) {
    static std::map<int, std::string> cache;
    auto it = cache.find(mb);
    if (it == cache.end()) it = cache.emplace(mb, generate(mb * 760)).first;  // 760 events a MB
    return it->second;
}

// Logical lines and the first unquoted ':' of each, without copying anything.
std::size_t floor_scan(const std::string &s) {
    std::size_t lines = 0, colons = 0;
    bool quoted = false, found = false;
    const char *p = s.data(), *end = p + s.size();
    while (p < end) {
        char c = *p++;
        if (c == '\r' && p < end && *p == '\n') c = *p++;
        if (c == '\n') {
            if (p < end && *p == ' ') {  // continuation line
                ++p;
                continue;
            }
            ++lines;
            colons += found;
            quoted = found = false;
        } else if (!found) {
            if (c == '"') quoted = !quoted;
            else if (c == ':' && !quoted) found = true;
        }
    }
    return lines + colons;
}


void report(benchmark::State &state, std::size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_floor(benchmark::State &state) {
    const std::string &text = calendar(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(floor_scan(text));
    report(state, text.size());
}

void BM_parse(benchmark::State &state) {
    const std::string &text = calendar(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        skedcomponent root = skedparser_parse_string(text.c_str());
        benchmark::DoNotOptimize(root);
        skedcomponent_free(root);
    }
    report(state, text.size());
}

void BM_render(benchmark::State &state) {
    const std::string &text = calendar(static_cast<int>(state.range(0)));
    skedcomponent root = skedparser_parse_string(text.c_str());
    std::size_t out = 0;
    for (auto _ : state) {
        const char *s = skedcomponent_as_sked_string(root);
        out = std::strlen(s);
        benchmark::DoNotOptimize(s);
    }
    skedcomponent_free(root);
    report(state, out);
}

void BM_build(benchmark::State &state) {
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            skedcomponent c = create_new_component_at(889747200 + i);
            skedcomponent_free(c);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_values(benchmark::State &state) {
    // Values taken from the calendar: every DTSTART/DTEND/DTSTAMP, DURATION/TRIGGER, RRULE.
    static std::vector<std::pair<skedvalue_kind, std::string>> values;
    if (values.empty()) {
        const std::string &text = calendar(10);
        std::size_t pos = 0;
        while (pos < text.size()) {
            std::size_t eol = text.find('\n', pos);
            if (eol == std::string::npos) eol = text.size();
            std::string line = text.substr(pos, eol - pos);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            pos = eol + 1;
            std::size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            std::string name = line.substr(0, line.find_first_of(";:"));
            std::string v = line.substr(colon + 1);
            if (name == "DTSTART" || name == "DTEND" || name == "DTSTAMP")
                values.emplace_back(SKED_DATETIME_VALUE, v);
            else if (name == "DURATION" || name == "TRIGGER")
                values.emplace_back(SKED_DURATION_VALUE, v);
            else if (name == "RRULE")
                values.emplace_back(SKED_RECUR_VALUE, v);
        }
    }
    for (auto _ : state) {
        for (auto &[kind, text] : values) {
            skedvalue v = skedvalue_new_from_string(kind, text.c_str());
            if (v) skedvalue_free(v);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}

// Parse + render + free of each worst-case input, in time per MB, to set beside BM_parse.
// The rendered size is kept too: an input whose every few bytes become a property (many
// comma-separated values) makes far more text, and objects, than it reads.
const std::vector<std::pair<const char *, std::string>> &stress_inputs() {
    static const auto inputs = stress::all(true);
    return inputs;
}

void BM_stress(benchmark::State &state) {
    auto &[name, text] = stress_inputs()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(name);
    // One untimed round first: freeing the previous benchmark's million objects leaves the
    // heap with work to do (merging its free blocks) that would otherwise land on this input.
    if (skedcomponent warm = skedparser_parse_string(text.c_str())) skedcomponent_free(warm);
    std::size_t out = 0;
    for (auto _ : state) {
        skedcomponent root = skedparser_parse_string(text.c_str());
        const char *rendered = root ? skedcomponent_as_sked_string(root) : nullptr;
        out = rendered ? std::strlen(rendered) : 0;
        benchmark::DoNotOptimize(rendered);
        if (root) skedcomponent_free(root);
    }
    report(state, text.size());
    state.counters["out_bytes"] = static_cast<double>(out);
}

// The ratios divide by the floor, a tight loop that another busy core of the machine slows
// far more than it slows the allocation-bound parser: the floor, parse and render figures are
// each the best of three repetitions.
BENCHMARK(BM_floor)->Arg(5)->Arg(10)->Repetitions(3)->Unit(benchmark::kMillisecond);
// 20 MB too: a 5 MB tree still fits in this machine's 32 MB cache and a 10 MB one does not,
// so time(10)/time(5) also shows the cache, while time(20)/time(10) compares two trees that
// both live in main memory.
BENCHMARK(BM_parse)->Arg(5)->Arg(10)->Arg(20)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render)->Arg(5)->Arg(10)->Arg(20)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_values)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stress)->DenseRange(0, 5)->Unit(benchmark::kMillisecond)->Iterations(2);

// Parse + render of the normal calendar, to compare the stress inputs with.
void BM_parse_render(benchmark::State &state) {
    const std::string &text = calendar(10);
    std::size_t out = 0;
    for (auto _ : state) {
        skedcomponent root = skedparser_parse_string(text.c_str());
        const char *rendered = skedcomponent_as_sked_string(root);
        out = std::strlen(rendered);
        benchmark::DoNotOptimize(rendered);
        skedcomponent_free(root);
    }
    report(state, text.size());
    state.counters["out_bytes"] = static_cast<double>(out);
}
BENCHMARK(BM_parse_render)->Unit(benchmark::kMillisecond);

// Collects each benchmark's bytes per second (the best of its repetitions) so the ratios to
// the floor can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> rates;
    std::map<std::string, double> out_bytes;
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;  // means and deviations
            benchmark::BenchmarkName name = r.run_name;
            name.repetitions.clear();
            const std::string key = name.str();
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end() && it->second > rates[key]) rates[key] = it->second;
            auto out = r.counters.find("out_bytes");
            if (out != r.counters.end()) out_bytes[key] = out->second;
        }
    }
};

// Bytes the heap has handed out and not taken back (glibc), or -1 where that is unknown.
double heap_in_use() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd);
#else
    return -1;
#endif
}

long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

int main(int argc, char **argv) {
    // Peak memory of one parsed tree per input byte, measured before anything else grows the
    // heap: the text itself is counted out. The growth of the peak resident size can miss
    // memory the heap had taken earlier and reuses, so the growth of the heap's bytes in use
    // (every block with its header, which the tree keeps) is shown too; the larger of the two
    // is the figure to hold against the target.
    {
        const std::string &text = calendar(10);
        long before = peak_rss_kb();
        double heap_before = heap_in_use();
        skedcomponent root = skedparser_parse_string(text.c_str());
        long after = peak_rss_kb();
        double heap_after = heap_in_use();
        const double bytes = static_cast<double>(text.size());
        std::printf("parsed tree: peak resident growth %.2f bytes per input byte (%zu input bytes)\n",
                    (after - before) * 1024.0 / bytes, text.size());
        if (heap_before >= 0)
            std::printf("parsed tree: heap in use %.2f bytes per input byte\n", (heap_after - heap_before) / bytes);
        skedcomponent_free(root);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int mb : {5, 10}) {
        std::string suffix = "/" + std::to_string(mb);
        double fl = reporter.rates["BM_floor" + suffix];
        if (fl <= 0) continue;
        for (const char *name : {"BM_parse", "BM_render"}) {
            double r = reporter.rates[name + suffix];
            std::printf("%s%s: %.1f MB/s, %.3f of floor (floor %.1f MB/s)\n", name, suffix.c_str(),
                        r / 1e6, r / fl, fl / 1e6);
        }
    }
    for (const char *name : {"BM_parse", "BM_render"}) {
        for (auto [small, large] : {std::pair{5, 10}, std::pair{10, 20}}) {
            double rs = reporter.rates[std::string(name) + "/" + std::to_string(small)];
            double rl = reporter.rates[std::string(name) + "/" + std::to_string(large)];
            if (rs > 0 && rl > 0)
                std::printf("%s: time(%d MB) / time(%d MB) = %.2f (2.0 is linear)\n", name, large, small,
                            static_cast<double>(calendar(large).size()) /
                                static_cast<double>(calendar(small).size()) * rs / rl);
        }
    }
    // Time per MB read, and per MB of text the tree renders to (the work an input causes
    // grows with the objects it makes, which the rendering measures).
    double normal = reporter.rates["BM_parse_render"];
    double normal_out = reporter.out_bytes["BM_parse_render"];
    double normal_in = static_cast<double>(calendar(10).size());
    for (int i = 0; i <= 5; ++i) {
        const std::string key = "BM_stress/" + std::to_string(i) + "/iterations:2";
        double r = reporter.rates[key];
        if (r <= 0 || normal <= 0) continue;
        const auto &[name, text] = stress_inputs()[static_cast<std::size_t>(i)];
        std::printf("stress %d %s: %.1f ms per MB read, %.2f times a normal calendar's %.1f ms", i,
                    name, 1e9 / r, normal / r, 1e9 / normal);
        double out = reporter.out_bytes[key];
        if (out > 0 && normal_out > 0) {
            // seconds per byte read, times bytes read per byte rendered
            double in = static_cast<double>(text.size());
            double per_out = 1e9 / r * in / out, normal_per_out = 1e9 / normal * normal_in / normal_out;
            std::printf("; %.1f ms per MB rendered, %.2f times the normal %.1f ms", per_out,
                        per_out / normal_per_out, normal_per_out);
        }
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
