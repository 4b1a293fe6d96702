#include "imaging/render/Blocks.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/base/Cpus.h"

namespace {

// One loop handed to the pool. Every field is read and written under the pool's lock only, and the loop's
// caller takes it off the queue (under the lock) before it returns, so no helper touches it afterwards.
struct Batch {
    const std::function<void(int)>* block;
    int blocks;
    int next = 0;              // the next block nobody has taken
    int running = 0;           // blocks taken and not yet done
    std::exception_ptr error;  // the first block that threw; no block is handed out after it
};

class CWorkerPool {
public:
    CWorkerPool() {
        const int helpers = std::clamp(RenderCores(), 1, RENDER_THREADS) - 1;
        for (int i = 0; i < helpers; ++i) {
            try {
                m_threads.emplace_back([this] { Serve(); });
            } catch (...) {
                break;  // fewer helpers: the callers make the blocks themselves
            }
        }
    }
    // At exit: every loop has returned (each waits for its blocks), so the helpers are idle or about to be.
    ~CWorkerPool() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (auto& t : m_threads) t.join();
    }
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    int Helpers() const { return int(m_threads.size()); }

    // Returns only when no block of the loop runs any more, also when one threw (the first exception is
    // then thrown here, once the others are done): a block never outlives the loop's inputs.
    void Run(int blocks, const std::function<void(int)>& block) {
        Batch batch{&block, blocks, 0, 0, nullptr};
        std::unique_lock<std::mutex> lock(m_mutex);
        m_queue.push_back(&batch);
        m_wake.notify_all();
        while (batch.next < batch.blocks) {
            const int t = batch.next++;
            lock.unlock();
            RunBlock(batch, t, lock);
        }
        RemoveLocked(&batch);
        m_done.wait(lock, [&] { return batch.running == 0; });
        if (batch.error) std::rethrow_exception(batch.error);
    }

private:
    // Runs block t of a batch with the lock released; returns with it held.
    static void RunBlock(Batch& batch, int t, std::unique_lock<std::mutex>& lock) {
        std::exception_ptr error;
        try {
            (*batch.block)(t);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !batch.error) {
            batch.error = error;
            batch.next = batch.blocks;  // the rest is not started
        }
    }

    void RemoveLocked(Batch* batch) {
        for (auto it = m_queue.begin(); it != m_queue.end(); ++it)
            if (*it == batch) {
                m_queue.erase(it);
                return;
            }
    }

    void Serve() {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_stop) return;
            Batch* batch = m_queue.front();
            if (batch->next >= batch->blocks) {
                m_queue.pop_front();  // all taken: its caller waits for the running ones
                continue;
            }
            const int t = batch->next++;
            ++batch->running;
            lock.unlock();
            RunBlock(*batch, t, lock);
            if (--batch->running == 0) m_done.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;  // a loop was queued, or the program ends
    std::condition_variable m_done;  // a taken block was finished
    std::deque<Batch*> m_queue;
    std::vector<std::thread> m_threads;
    bool m_stop = false;
};

// Set when the pool is gone at exit; loops of later destructors then run on their own thread.
std::atomic<bool> g_poolClosed{false};

struct PoolHolder {
    CWorkerPool pool;
    ~PoolHolder() { g_poolClosed = true; }
};

CWorkerPool* Pool() {
    if (g_poolClosed) return nullptr;
    static PoolHolder holder;
    return g_poolClosed ? nullptr : &holder.pool;
}

}  // namespace

int RenderCores() {
    static const int cores = UsableCpuCount();
    return cores;
}

void RunPooled(int blocks, const std::function<void(int)>& block) {
    CWorkerPool* pool = blocks > 1 ? Pool() : nullptr;
    if (!pool || pool->Helpers() == 0) {
        for (int t = 0; t < blocks; ++t) block(t);
        return;
    }
    pool->Run(blocks, block);
}

int PoolHelperCount() {
    CWorkerPool* pool = Pool();
    return pool ? pool->Helpers() : 0;
}
