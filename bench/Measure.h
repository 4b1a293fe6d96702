#pragma once

// What every benchmark shares: timing a piece of work a number of times, its median, minimum, maximum and
// 95th percentile, and the one summary table `make bench` prints at the end (one row per figure, appended to
// the file named by ZEMBRIX_BENCH_TABLE). Times are wall-clock milliseconds from the steady clock.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace zem::bench {

constexpr int kRepetitions = 7;

struct Stats {
    double median = 0, min = 0, max = 0, p95 = 0;
    int runs = 0;
};

inline Stats Summarise(std::vector<double> ms) {
    Stats s;
    if (ms.empty()) return s;
    std::sort(ms.begin(), ms.end());
    s.runs = int(ms.size());
    s.min = ms.front();
    s.max = ms.back();
    const size_t n = ms.size();
    s.median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    // Nearest rank: the smallest sample with at least 95 % of the samples at or below it.
    const size_t rank = (95 * n + 99) / 100;
    s.p95 = ms[std::max<size_t>(1, rank) - 1];
    return s;
}

inline double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Runs `work` `runs` times (after `before`, untimed, each time) and summarises the timed part.
template <class Work, class Before>
Stats Time(int runs, Work&& work, Before&& before) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        before();
        const double t0 = NowMs();
        work();
        ms.push_back(NowMs() - t0);
    }
    return Summarise(ms);
}

template <class Work>
Stats Time(int runs, Work&& work) {
    return Time(runs, work, [] {});
}

inline std::string LoadAverage() {
    double l[3] = {0, 0, 0};
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &l[0], &l[1], &l[2]) != 3) l[0] = l[1] = l[2] = 0;
        std::fclose(f);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", l[0], l[1], l[2]);
    return text;
}

// The process's peak resident size so far, in MiB (2^20 bytes).
inline double PeakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// The current resident size, in MiB: what a stage holds, measured after it, minus before it.
inline double ResidentMiB() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return double(resident) * 4096.0 / 1048576.0;
}

inline void Print(const char* name, const Stats& s, const char* extra = "") {
    std::printf("%-46s median %9.3f ms  min %9.3f  max %9.3f  p95 %9.3f  (%d runs)%s\n", name, s.median,
                s.min, s.max, s.p95, s.runs, extra);
    std::fflush(stdout);
}

// A failed output check ends the benchmark: a figure of wrong work is no figure.
[[noreturn]] inline void Fail(const std::string& why) {
    std::fprintf(stderr, "benchmark check failed: %s\n", why.c_str());
    std::exit(2);
}

// One row of the closing table. `ours` and `peer` are texts with their units; `ratio` empty when there is
// no peer; `met` says whether the goal holds on this run.
inline void Row(const std::string& figure, const std::string& ours, const std::string& peer,
                const std::string& ratio, const std::string& goal, bool met) {
    const char* file = std::getenv("ZEMBRIX_BENCH_TABLE");
    std::printf("  -> %s: ours %s, peer %s, ratio %s, goal %s: %s\n", figure.c_str(), ours.c_str(),
                peer.empty() ? "-" : peer.c_str(), ratio.empty() ? "-" : ratio.c_str(), goal.c_str(),
                met ? "met" : "NOT met");
    if (!file || !*file) return;
    std::ofstream out(file, std::ios::app);
    out << figure << '\t' << ours << '\t' << (peer.empty() ? "-" : peer) << '\t'
        << (ratio.empty() ? "-" : ratio) << '\t' << goal << '\t' << (met ? "met" : "NOT met") << '\n';
}

inline std::string Ms(double v) {
    char t[32];
    std::snprintf(t, sizeof t, v < 10 ? "%.2f ms" : "%.1f ms", v);
    return t;
}

inline std::string Fixed(double v, const char* unit, int decimals = 2) {
    char t[48];
    std::snprintf(t, sizeof t, "%.*f%s", decimals, v, unit);
    return t;
}

// A speed ratio: how many times faster ours is than the peer (peer time / our time).
inline std::string Ratio(double peerMs, double oursMs) {
    return Fixed(oursMs > 0 ? peerMs / oursMs : 0, "x");
}

}  // namespace zem::bench
