#pragma once

// Sharing a loop over independent items among a few threads. Each item must be made from inputs nobody
// changes meanwhile into outputs of its own, so the result never depends on how many threads there are.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

// The most threads a loop of the renderer uses.
constexpr int RENDER_THREADS = 8;

// A lower limit may be set, so that one thread can be compared with several.
inline std::atomic<int> g_renderThreadLimit{RENDER_THREADS};
inline void SetRenderThreadLimit(int limit) {
    g_renderThreadLimit = std::clamp(limit, 1, RENDER_THREADS);
}

// Threads worth using for `total` items when a thread should have at least `minimum` of them.
inline int BlockThreads(int64_t total, int64_t minimum) {
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    const int most = std::min(cores, g_renderThreadLimit.load());
    return int(std::clamp<int64_t>(total / std::max<int64_t>(minimum, 1), 1, most));
}

// Calls work(t, from, to) for blocks t = 0 .. blocks - 1 of [0, total), in order of t: block 0 on this
// thread, the others each on a thread of its own (or on this one, when no thread can be had). Returns when
// all are done; work must not throw.
template <typename Work>
void RunInBlocks(int blocks, int64_t total, const Work& work) {
    blocks = std::max(blocks, 1);
    auto bound = [&](int t) { return total * t / blocks; };
    std::vector<std::thread> helpers;
    for (int t = 1; t < blocks; ++t) {
        try {
            helpers.emplace_back(work, t, bound(t), bound(t + 1));
        } catch (...) {
            work(t, bound(t), bound(t + 1));
        }
    }
    work(0, bound(0), bound(1));
    for (auto& h : helpers) h.join();
}

// Calls work(t, from, to) for chunks of `chunk` items of [0, total), taken in turn by `threads` threads
// (t the taker), so a thread that starts late or meets denser items simply takes fewer. Chunks may be
// made in any order and on any thread; work must not throw.
template <typename Work>
void RunInChunks(int threads, int64_t total, int64_t chunk, const Work& work) {
    chunk = std::max<int64_t>(chunk, 1);
    std::atomic<int64_t> next{0};
    RunInBlocks(threads, threads, [&](int t, int64_t, int64_t) {
        for (int64_t from = next.fetch_add(chunk); from < total; from = next.fetch_add(chunk))
            work(t, from, std::min(total, from + chunk));
    });
}
