// Throughput of the parse and render roads over a generated calendar export, each next to
// the "floor": the least work any parser must do (split into logical lines, find each
// line's first ':' outside double quotes). Run: ./build/bench/sked_bench
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "sked.h"
#include "skedblocks_internal.h"
#include "stress_inputs.h"
#include "usecases.h"

namespace {

std::string generate(int events, int seed = -1) {
    std::string cmd = std::string(SKED_PYTHON) + " " + SKED_GEN_CALENDAR + " --events " +
                      std::to_string(events) + (seed >= 0 ? " --seed " + std::to_string(seed) : "");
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

// The floor: the least work any parser must do on the text, done as fast as a plain loop
// can. It finds each logical line (memchr for the line end, one look at the next byte for a
// continuation) and the first ':' of the line outside double quotes (memchr for the colon and
// for a quote before it; only a line with a quote ahead of its colon is walked byte by byte),
// copying nothing. Every figure of the bench is a ratio to it, measured in the same run.
std::size_t floor_scan(const char *p, const char *end) {
    std::size_t lines = 0, colons = 0;
    bool quoted = false, found = false;
    while (p < end) {
        const char *eol = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (eol == nullptr) eol = end;
        if (!found) {
            const char *colon = quoted ? nullptr
                                       : static_cast<const char *>(std::memchr(p, ':', static_cast<std::size_t>(eol - p)));
            const char *stop = colon != nullptr ? colon : eol;
            if (quoted || std::memchr(p, '"', static_cast<std::size_t>(stop - p)) != nullptr) {
                for (const char *c = p; c < eol && !found; ++c) {
                    if (*c == '"') quoted = !quoted;
                    else if (*c == ':' && !quoted) found = true;
                }
            } else {
                found = colon != nullptr;
            }
        }
        p = eol + 1;
        if (p < end && (*p == ' ' || *p == '\t')) {  // continuation line
            ++p;
            continue;
        }
        ++lines;
        colons += found;
        quoted = found = false;
    }
    return lines + colons;
}

std::size_t floor_scan(const std::string &s) { return floor_scan(s.data(), s.data() + s.size()); }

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

// Render of the tree parsed from the N MB text, in one layout.
void render_bench(benchmark::State &state, unsigned flags) {
    const std::string &text = calendar(static_cast<int>(state.range(0)));
    skedcomponent root = skedparser_parse_string(text.c_str());
    std::size_t out = 0;
    for (auto _ : state) {
        const char *s = skedcomponent_as_sked_string_with(root, flags);
        benchmark::DoNotOptimize(s);
        // The scratch ring would keep the last 26 renderings (half a GB at 20 MB), which no
        // caller's single rendering meets: it is emptied between renderings, untimed. The
        // length of the text, for the throughput, is the bench's own pass and untimed too.
        state.PauseTiming();
        out = std::strlen(s);
        skedmemory_free_ring();
        state.ResumeTiming();
    }
    skedcomponent_free(root);
    report(state, out);
}

void BM_render(benchmark::State &state) { render_bench(state, SKED_RENDER_CLASSIC); }
// The same tree in the layout calendar clients write (one line per property, CR LF).
void BM_render_rfc5545(benchmark::State &state) { render_bench(state, SKED_RENDER_RFC5545); }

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

double heap_in_use();  // below

void BM_stress(benchmark::State &state) {
    auto &[name, text] = stress_inputs()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(name);
    // One untimed round first: freeing the previous benchmark's million objects leaves the
    // heap with work to do (merging its free blocks) that would otherwise land on this input.
    // The untimed round also measures the heap its tree takes, per input byte.
    const double heap_before = heap_in_use();
    skedcomponent warm = skedparser_parse_string(text.c_str());
    const double heap_tree = heap_in_use() - heap_before;
    if (warm) skedcomponent_free(warm);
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
    if (heap_before >= 0) state.counters["heap_per_byte"] = heap_tree / static_cast<double>(text.size());
}

// The ratios divide by the floor. A busy neighbouring core slows a tight loop and the
// allocation-bound parser by different amounts, so floor, parse and render each run five
// repetitions and the summary takes the median of each.
BENCHMARK(BM_floor)->Arg(5)->Arg(10)->Arg(20)->Repetitions(5)->Unit(benchmark::kMillisecond);
// 20 MB too: a 5 MB tree still fits in this machine's 32 MB cache and a 10 MB one does not,
// so time(10)/time(5) also shows the cache, while time(20)/time(10) compares two trees that
// both live in main memory.
BENCHMARK(BM_parse)->Arg(5)->Arg(10)->Arg(20)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render)->Arg(5)->Arg(10)->Arg(20)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_render_rfc5545)->Arg(5)->Arg(10)->Arg(20)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_build)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_values)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_stress)->DenseRange(0, static_cast<int>(std::size(stress::inputs)) - 1)->Unit(benchmark::kMillisecond)->Iterations(2);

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

// ---- Instances ----------------------------------------------------------------------------
// A year of a calendar with 1,000 weekly events in five zones (built-in, so each expansion
// reads the zone files it needs), some with an EXDATE in another zone and an override:
// skedcomponent_instances_new over 2021, every instance read, the iterator freed.
const std::string &weekly_calendar() {
    static const std::string text = [] {
        const char *zones[] = {"America/New_York", "Europe/Berlin", "Asia/Tokyo", "Australia/Sydney",
                               "W. Europe Standard Time"};
        std::string s = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//sked//bench//EN\r\n";
        char buf[512];
        for (int i = 0; i < 1000; ++i) {
            const char *z = zones[i % 5];
            const int day = 1 + i % 28, hour = 7 + i % 10;
            std::snprintf(buf, sizeof buf,
                          "BEGIN:VEVENT\r\nUID:weekly-%d\r\nSUMMARY:Meeting %d\r\n"
                          "DTSTART;TZID=%s:202012%02dT%02d0000\r\nDTEND;TZID=%s:202012%02dT%02d3000\r\n"
                          "RRULE:FREQ=WEEKLY\r\n",
                          i, i, z, day, hour, z, day, hour);
            s += buf;
            if (i % 10 == 0) {
                std::snprintf(buf, sizeof buf, "EXDATE:202103%02dT120000Z\r\n", 1 + i % 28);
                s += buf;
            }
            s += "END:VEVENT\r\n";
            if (i % 20 == 0) {
                std::snprintf(buf, sizeof buf,
                              "BEGIN:VEVENT\r\nUID:weekly-%d\r\nSUMMARY:Moved %d\r\n"
                              "RECURRENCE-ID;TZID=%s:202101%02dT%02d0000\r\n"
                              "DTSTART;TZID=%s:202101%02dT%02d0000\r\nEND:VEVENT\r\n",
                              i, i, z, day, hour, z, day, hour + 1);
                s += buf;
            }
        }
        return s + "END:VCALENDAR\r\n";
    }();
    return text;
}

void BM_expand_year(benchmark::State &state) {
    skedcomponent cal = skedparser_parse_string(weekly_calendar().c_str());
    skedtimetype from{2021, 1, 1, 0, 0, 0, 1, 0}, until{2022, 1, 1, 0, 0, 0, 1, 0};
    long n = 0;
    for (auto _ : state) {
        skedinstances it = skedcomponent_instances_new(cal, from, until);
        skedtimetype s, e;
        skedcomponent src;
        n = 0;
        while (skedinstances_next(it, &s, &e, &src)) ++n;
        benchmark::DoNotOptimize(s);
        skedinstances_free(it);
    }
    state.counters["instances"] = static_cast<double>(n);
    state.counters["instances/s"] = benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate);
    skedcomponent_free(cal);
}
BENCHMARK(BM_expand_year)->Repetitions(5)->Unit(benchmark::kMillisecond);

// Collects each benchmark's time per iteration (the median of its repetitions) and its
// counters, so the ratios to the floor can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, std::vector<double>> times;  // seconds per iteration, per repetition
    std::map<std::string, double> rates;
    std::map<std::string, double> out_bytes;
    std::map<std::string, double> heap_per_byte;
    void ReportRuns(const std::vector<Run> &runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &r : runs) {
            if (r.run_type != Run::RT_Iteration) continue;  // means and deviations
            benchmark::BenchmarkName name = r.run_name;
            name.repetitions.clear();
            const std::string key = name.str();
            if (r.iterations > 0) times[key].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end() && it->second > rates[key]) rates[key] = it->second;
            auto out = r.counters.find("out_bytes");
            if (out != r.counters.end()) out_bytes[key] = out->second;
            auto heap = r.counters.find("heap_per_byte");
            if (heap != r.counters.end()) heap_per_byte[key] = heap->second;
        }
    }
    // Median seconds per iteration, or 0 when the benchmark did not run.
    double time(const std::string &key) {
        auto it = times.find(key);
        return it == times.end() ? 0 : median(it->second);
    }
    static double median(std::vector<double> v) {
        if (v.empty()) return 0;
        std::sort(v.begin(), v.end());
        std::size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
};

// Bytes the heap has handed out and not taken back (glibc), or -1 where that is unknown.
double heap_in_use() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    // The slabs a parse cuts its records from are mapped by the library, not the heap.
    struct mallinfo2 m = mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) + static_cast<double>(sked::blocks::slab_bytes_in_use());
#else
    return -1;
#endif
}

long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// --- Whole processes -------------------------------------------------------------------
// A fresh process that reads a calendar file and does one piece of work on it, so that the
// costs a long-running benchmark hides (page faults on fresh heap, freeing into an empty
// heap, the process's start) are counted. The bench runs itself with `--process=MODE FILE REPORT`.

// The whole file in one block of its own size (a growing string would leave copies behind
// that the resident figures count).
std::string read_file(const char *path) {
    std::string text;
    int fd = open(path, O_RDONLY);
    if (fd < 0) return text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > 0) {
        text.resize(static_cast<std::size_t>(st.st_size));
        std::size_t got = 0;
        while (got < text.size()) {
            ssize_t n = read(fd, text.data() + got, text.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        text.resize(got);
    }
    close(fd);
    return text;
}

// The peak resident size of this process's own memory in kB (VmHWM). Not ru_maxrss: the
// kernel carries that over from the image the process replaced, so a spawned child would
// report the bench's own peak.
long own_peak_kb() {
    long kb = -1;
    if (FILE *f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
        std::fclose(f);
    }
    return kb;
}

// Each of `paths` read, parsed and freed by a thread of its own; 0 when every parse gave a
// tree.
int parse_in_threads(const std::vector<const char *> &paths) {
    std::vector<int> ok(paths.size(), 0);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < paths.size(); ++i)
        threads.emplace_back([&ok, &paths, i] {
            std::string text = read_file(paths[i]);
            skedcomponent root = text.empty() ? nullptr : skedparser_parse_string(text.c_str());
            if (root != nullptr) skedcomponent_free(root);
            ok[i] = root != nullptr;
        });
    for (std::thread &t : threads) t.join();
    return std::count(ok.begin(), ok.end(), 0) == 0 ? 0 : 1;
}

// The child's side: does the work, then writes its peak resident size to `report`.
// 0 on success.
int process_mode(const std::string &mode, const std::vector<const char *> &paths, const char *report) {
    if (mode == "threads") {
        if (int r = parse_in_threads(paths)) return r;
        FILE *out = std::fopen(report, "w");
        if (out == nullptr) return 4;
        std::fprintf(out, "%ld\n", own_peak_kb());
        return std::fclose(out) == 0 ? 0 : 4;
    }
    if (paths.size() != 1) return 3;
    std::string text = read_file(paths[0]);
    if (text.empty()) return 2;
    if (mode == "floor") {
        volatile std::size_t n = floor_scan(text);
        (void)n;
    } else if (mode == "parse") {  // parse and free
        skedcomponent root = skedparser_parse_string(text.c_str());
        if (root == nullptr) return 1;
        skedcomponent_free(root);
    } else {
        return 3;
    }
    FILE *out = std::fopen(report, "w");
    if (out == nullptr) return 4;
    std::fprintf(out, "%ld\n", own_peak_kb());
    return std::fclose(out) == 0 ? 0 : 4;
}

struct ProcessRun {
    double wall = 0, cpu = 0;  // seconds
    long minflt = 0, peak_kb = 0;
};

bool run_process(const char *self, const char *mode, const std::string &path, ProcessRun &out) {
    std::string arg = std::string("--process=") + mode;
    timespec t0{}, t1{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    // posix_spawn, not fork: a forked child's peak resident size would start from the
    // bench's own, calendars and all.
    std::string report = path + ".peak";
    char *argv[] = {const_cast<char *>(self), arg.data(), const_cast<char *>(path.c_str()), report.data(),
                    nullptr};
    pid_t pid;
    if (posix_spawn(&pid, self, nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid) return false;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    out.wall = static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e9;
    out.cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
              static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    out.minflt = u.ru_minflt;
    out.peak_kb = -1;
    if (FILE *f = std::fopen(report.c_str(), "r")) {
        if (std::fscanf(f, "%ld", &out.peak_kb) != 1) out.peak_kb = -1;
        std::fclose(f);
    }
    unlink(report.c_str());
    return out.peak_kb >= 0;
}

// Floor and parse processes over the 10 MB calendar, taken in turns (so a change in the
// machine's load falls on both), seven of each; prints the medians and their ratios.
void whole_process_figures() {
    const std::string &text = calendar(10);
    char path[] = "/tmp/sked_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return;
    bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (written && n > 0) {
        self[n] = '\0';
        std::vector<double> fw, fc, pw, pc, pf, pr, ff, frss;
        bool ok = true;
        for (int i = 0; i < 7 && ok; ++i) {
            ProcessRun f, p;
            ok = run_process(self, "floor", path, f) && run_process(self, "parse", path, p);
            fw.push_back(f.wall), fc.push_back(f.cpu), ff.push_back(static_cast<double>(f.minflt));
            frss.push_back(static_cast<double>(f.peak_kb));
            pw.push_back(p.wall), pc.push_back(p.cpu), pf.push_back(static_cast<double>(p.minflt));
            pr.push_back(static_cast<double>(p.peak_kb));
        }
        if (ok) {
            auto med = RatioReporter::median;
            const double bytes = static_cast<double>(text.size());
            std::printf("whole process, 10 MB: parse+free %.1f ms wall, %.1f ms cpu; floor %.1f ms wall, %.1f ms cpu\n",
                        med(pw) * 1e3, med(pc) * 1e3, med(fw) * 1e3, med(fc) * 1e3);
            std::printf("whole process, 10 MB: parse+free = %.2fx the floor's time (wall), %.2fx (cpu)\n",
                        med(pw) / med(fw), med(pc) / med(fc));
            std::printf("whole process, 10 MB: parse+free %.0f page faults beyond the floor's, peak resident "
                        "%.2f bytes per input byte beyond the floor's\n",
                        med(pf) - med(ff), (med(pr) - med(frss)) * 1024.0 / bytes);
        } else {
            std::printf("whole process: could not run %s --process=...\n", self);
        }
    }
    unlink(path);
}

// --- Threads beside processes ----------------------------------------------------------
// N different 10 MB calendars, each parsed and freed: by N threads of one process, and by N
// processes at once. Both are whole processes timed from the start to the last exit.

pid_t spawn(const char *self, const std::string &mode, const std::vector<std::string> &files,
            const std::string &report) {
    std::string arg = "--process=" + mode;
    std::vector<char *> argv{const_cast<char *>(self), arg.data()};
    for (const std::string &f : files) argv.push_back(const_cast<char *>(f.c_str()));
    argv.push_back(const_cast<char *>(report.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    return posix_spawn(&pid, self, nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

bool exited_well(pid_t pid) {
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds_since(const timespec &t0) {
    timespec t1{};
    clock_gettime(CLOCK_MONOTONIC, &t1);
    return static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_nsec - t0.tv_nsec) / 1e9;
}

// Wall time of N threads in one process, or of N processes, over the first N files; < 0 on
// failure.
double run_many(const char *self, bool threads, const std::vector<std::string> &files, std::size_t n) {
    timespec t0{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    bool ok = true;
    if (threads) {
        std::vector<std::string> some(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(n));
        ok = exited_well(spawn(self, "threads", some, files[0] + ".t.peak"));
        unlink((files[0] + ".t.peak").c_str());
    } else {
        std::vector<pid_t> pids;
        for (std::size_t i = 0; i < n; ++i) pids.push_back(spawn(self, "parse", {files[i]}, files[i] + ".p.peak"));
        for (pid_t pid : pids) ok = exited_well(pid) && ok;
        for (std::size_t i = 0; i < n; ++i) unlink((files[i] + ".p.peak").c_str());
    }
    double t = seconds_since(t0);
    return ok ? t : -1;
}

void threads_vs_processes() {
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return;
    self[len] = '\0';
    std::vector<std::string> files;
    for (int i = 0; i < 8; ++i) {
        std::string text = generate(10 * 760, 100 + i);  // eight different calendars
        char path[] = "/tmp/sked_bench_XXXXXX";
        int fd = mkstemp(path);
        if (fd < 0) return;
        bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        close(fd);
        files.emplace_back(path);
        if (!written) return;
    }
    const std::size_t counts[] = {1, 2, 4, 8};
    std::map<std::size_t, std::vector<double>> thr, proc;
    bool ok = true;
    // Nine rounds: on a shared machine one round's figure for eight workers swings by a fifth.
    for (int round = 0; round < 9 && ok; ++round)
        for (std::size_t n : counts) {
            double t = run_many(self, true, files, n), p = run_many(self, false, files, n);
            ok = t > 0 && p > 0;
            thr[n].push_back(t);
            proc[n].push_back(p);
        }
    if (ok) {
        auto med = RatioReporter::median;
        const double t1 = med(thr[1]), p1 = med(proc[1]);
        for (std::size_t n : counts) {
            const double tn = med(thr[n]), pn = med(proc[n]);
            std::printf("%zu x 10 MB: threads %.1f ms, speed-up %.2f; processes %.1f ms, speed-up %.2f; "
                        "threads' time / processes' time %.2f\n",
                        n, tn * 1e3, static_cast<double>(n) * t1 / tn, pn * 1e3,
                        static_cast<double>(n) * p1 / pn, tn / pn);
        }
    } else {
        std::printf("threads beside processes: a run failed\n");
    }
    for (const std::string &f : files) unlink(f.c_str());
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 4 && std::strncmp(argv[1], "--process=", 10) == 0)
        return process_mode(argv[1] + 10, std::vector<const char *>(argv + 2, argv + argc - 1), argv[argc - 1]);
    // Threads beside processes on their own: eight calendars to make, and a run of its own
    // keeps the load of the other benchmarks off it.
    if (argc == 2 && std::strcmp(argv[1], "--threads") == 0) {
        threads_vs_processes();
        return 0;
    }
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
    whole_process_figures();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (int mb : {5, 10, 20}) {
        std::string suffix = "/" + std::to_string(mb);
        double fl = reporter.time("BM_floor" + suffix);
        if (fl <= 0) continue;
        std::printf("BM_floor%s: %.2f ms, %.0f MB/s\n", suffix.c_str(), fl * 1e3,
                    static_cast<double>(calendar(mb).size()) / fl / 1e6);
        for (const char *name : {"BM_parse", "BM_render", "BM_render_rfc5545"}) {
            double t = reporter.time(name + suffix);
            if (t <= 0) continue;
            std::printf("%s%s: %.2f ms, %.2fx the floor's time\n", name, suffix.c_str(), t * 1e3, t / fl);
        }
    }
    for (const char *name : {"BM_floor", "BM_parse", "BM_render", "BM_render_rfc5545"}) {
        for (auto [small, large] : {std::pair{5, 10}, std::pair{10, 20}}) {
            double ts = reporter.time(std::string(name) + "/" + std::to_string(small));
            double tl = reporter.time(std::string(name) + "/" + std::to_string(large));
            if (ts > 0 && tl > 0)
                std::printf("%s: time(%d MB) / time(%d MB) = %.2f (%.2f is linear)\n", name, large, small,
                            tl / ts, static_cast<double>(calendar(large).size()) /
                                         static_cast<double>(calendar(small).size()));
        }
    }
    // Time per MB read, and per MB of text the tree renders to (the work an input causes
    // grows with the objects it makes, which the rendering measures).
    double normal = reporter.rates["BM_parse_render"];
    double normal_out = reporter.out_bytes["BM_parse_render"];
    double normal_in = static_cast<double>(calendar(10).size());
    for (int i = 0; i < static_cast<int>(std::size(stress::inputs)); ++i) {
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
        auto heap = reporter.heap_per_byte.find(key);
        if (heap != reporter.heap_per_byte.end())
            std::printf("; tree heap %.1f bytes per input byte", heap->second);
        std::printf("\n");
    }
    benchmark::Shutdown();
    return 0;
}
