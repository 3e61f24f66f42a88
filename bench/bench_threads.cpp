// Parses in parallel: N threads of one process against N separate processes, each worker
// parsing, rendering and freeing its own generated calendar (a different one per worker) a
// few times. Prints the wall time of each and the speed-up over one worker, and checks that
// every worker's rendering equals the one a single thread made before the workers started.
//
//   sked_bench_threads [MB per calendar (10)] [rounds (3)] [worker counts (1,2,4,8)]
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sked.h"

namespace {

std::string generate(int events, int seed) {
    const std::string cmd = std::string(SKED_PYTHON) + " " + SKED_GEN_CALENDAR + " --events " +
                            std::to_string(events) + " --seed " + std::to_string(seed);
    std::string out;
    if (std::FILE *p = popen(cmd.c_str(), "r")) {
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    if (out.empty()) {
        std::fprintf(stderr, "could not run %s\n", cmd.c_str());
        std::exit(1);
    }
    return out;
}

// A hash of the rendering, so that a worker need not keep its text.
std::size_t rendering_hash(const std::string &text) {
    skedcomponent root = skedparser_parse_string(text.c_str());
    if (root == nullptr) return 0;
    const char *r = skedcomponent_as_sked_string(root);
    const std::size_t h = r ? std::hash<std::string_view>()(r) : 1;
    skedcomponent_free(root);
    return h;
}

// One worker: `rounds` parses and renderings of its calendar; false when one differs.
bool work(const std::string &text, std::size_t expected, int rounds) {
    bool same = true;
    for (int i = 0; i < rounds; ++i) same = rendering_hash(text) == expected && same;
    return same;
}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double run_threads(const std::vector<std::string> &texts, const std::vector<std::size_t> &hashes, int n,
                   int rounds, bool *same) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<char> ok(static_cast<std::size_t>(n), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < n; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            while (!go.load()) std::this_thread::yield();
            ok[static_cast<std::size_t>(t)] = work(texts[static_cast<std::size_t>(t)], hashes[static_cast<std::size_t>(t)], rounds);
        });
    while (ready.load() < n) std::this_thread::yield();
    const auto t0 = std::chrono::steady_clock::now();
    go = true;
    for (auto &th : threads) th.join();
    const double s = seconds_since(t0);
    for (char c : ok) *same = *same && c;
    return s;
}

double run_processes(const std::vector<std::string> &texts, const std::vector<std::size_t> &hashes, int n,
                     int rounds, bool *same) {
    // The children are forked with their calendar already in memory, wait on a pipe, and
    // start together when it is closed.
    int gate[2];
    if (pipe(gate) != 0) std::exit(1);
    std::fflush(stdout);  // a child must not print the parent's buffered lines again
    std::vector<pid_t> kids;
    for (int t = 0; t < n; ++t) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);
            _exit(work(texts[static_cast<std::size_t>(t)], hashes[static_cast<std::size_t>(t)], rounds) ? 0 : 1);
        }
        kids.push_back(pid);
    }
    close(gate[0]);
    usleep(200000);  // let every child reach its read
    const auto t0 = std::chrono::steady_clock::now();
    close(gate[1]);
    for (pid_t pid : kids) {
        int status = 0;
        waitpid(pid, &status, 0);
        *same = *same && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    return seconds_since(t0);
}

}  // namespace

int main(int argc, char **argv) {
    const int mb = argc > 1 ? std::atoi(argv[1]) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<int> counts;
    {
        std::stringstream list(argc > 3 ? argv[3] : "1,2,4,8");
        std::string item;
        while (std::getline(list, item, ',')) counts.push_back(std::atoi(item.c_str()));
    }
    int most = 1;
    for (int n : counts) most = n > most ? n : most;
    std::vector<std::string> texts;
    std::vector<std::size_t> hashes;
    for (int t = 0; t < most; ++t) {
        texts.push_back(generate(mb * 760, t + 1));  // 760 events a MB
        hashes.push_back(rendering_hash(texts.back()));
    }
    std::printf("%d MB calendars, %d rounds of parse + render + free per worker\n", mb, rounds);
    std::printf("workers  threads s  processes s  threads speed-up  processes speed-up  threads/processes\n");
    double one_thread = 0, one_process = 0;
    bool all_same = true;
    for (int n : counts) {
        bool same = true;
        const double th = run_threads(texts, hashes, n, rounds, &same);
        const double pr = run_processes(texts, hashes, n, rounds, &same);
        if (n == 1) {
            one_thread = th;
            one_process = pr;
        }
        // Speed-up: n workers do n times the work of one.
        const double sth = one_thread > 0 ? n * one_thread / th : 0;
        const double spr = one_process > 0 ? n * one_process / pr : 0;
        std::printf("%7d  %9.3f  %11.3f  %16.2f  %18.2f  %17.2f%s\n", n, th, pr, sth, spr, th / pr,
                    same ? "" : "  RENDERINGS DIFFER");
        all_same = all_same && same;
    }
    std::printf(all_same ? "every worker's rendering equals the single-threaded one\n"
                         : "some rendering differs from the single-threaded one\n");
    return all_same ? 0 : 1;
}
