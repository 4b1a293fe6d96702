#pragma once

// Sharing a loop over independent items among a few threads. Each item must be made from inputs nobody
// changes meanwhile into outputs of its own, so the result never depends on how many threads there are.
// The helper threads belong to one pool that lives as long as the program: a loop hands them its blocks and
// returns only when every block is done, so no block runs after the loop's inputs and outputs are gone.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// The most threads a loop of the renderer uses.
constexpr int RENDER_THREADS = 8;

// A lower limit may be set, so that one thread can be compared with several.
inline std::atomic<int> g_renderThreadLimit{RENDER_THREADS};
inline void SetRenderThreadLimit(int limit) {
    g_renderThreadLimit = std::clamp(limit, 1, RENDER_THREADS);
}

// The CPUs the process may use (its affinity, as taskset leaves it), read once: the pool is made for them.
int RenderCores();

// Threads worth using for `total` items when a thread should have at least `minimum` of them.
inline int BlockThreads(int64_t total, int64_t minimum) {
    const int most = std::min(RenderCores(), g_renderThreadLimit.load());
    return int(std::clamp<int64_t>(total / std::max<int64_t>(minimum, 1), 1, most));
}

// Calls block(t) for t = 0 .. blocks - 1, each exactly once, on this thread and the pool's helpers (which
// take blocks only while there are some left); returns when all are done. Called from a helper itself, it
// still finishes, since this thread makes every block nobody else has taken. A block that throws stops
// the blocks not yet started; the call returns once the started ones are done and throws the first
// exception.
void RunPooled(int blocks, const std::function<void(int)>& block);

// The pool's helper threads, started on first use (for the tests).
int PoolHelperCount();

// Calls work(t, from, to) for blocks t = 0 .. blocks - 1 of [0, total), each exactly once, in any order and
// on any of the pool's threads or this one. Returns when all are done; an exception from work is thrown
// here once no block runs any more (see RunPooled).
template <typename Work>
void RunInBlocks(int blocks, int64_t total, const Work& work) {
    blocks = std::max(blocks, 1);
    auto bound = [&](int t) { return total * t / blocks; };
    if (blocks == 1) {
        work(0, bound(0), bound(1));
        return;
    }
    RunPooled(blocks, [&](int t) { work(t, bound(t), bound(t + 1)); });
}

// Calls work(t, from, to) for chunks of `chunk` items of [0, total), taken in turn by `threads` takers
// (t the taker, each taker on one thread at a time), so a taker that starts late or meets denser items
// simply takes fewer. Chunks may be made in any order and on any thread; an exception from work ends the
// loop as in RunInBlocks.
template <typename Work>
void RunInChunks(int threads, int64_t total, int64_t chunk, const Work& work) {
    chunk = std::max<int64_t>(chunk, 1);
    std::atomic<int64_t> next{0};
    RunInBlocks(threads, threads, [&](int t, int64_t, int64_t) {
        for (int64_t from = next.fetch_add(chunk); from < total; from = next.fetch_add(chunk))
            work(t, from, std::min(total, from + chunk));
    });
}
