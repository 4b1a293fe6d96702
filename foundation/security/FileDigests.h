#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "foundation/security/Sha1.h"

// The SHA-1 of whole files, taken on worker threads while the caller goes on with other work. Each
// result is fetched by the index its path was given under, so what the caller gets never depends on
// which thread took which file or in what order. A caller that waits for a file nobody has begun yet
// takes files itself, so no result is ever waited for without work being done towards it.
//
// Ownership: the file list and the flags belong to the object; a result slot belongs to the one thread
// that claimed its index (through the shared cursor) until that thread marks it done, and from then on
// only to readers. The destructor stops the workers taking new files and joins them, so no work is left
// running once the object is gone.
class CFileDigests {
public:
    struct Result {
        bool read = false;  // false: the file could not be opened or read to its end (no digest)
        unsigned char digest[CSha1::kDigestSize] = {};
    };

    // threads 0: one fewer worker than the CPUs the process may use (the caller is the last one).
    explicit CFileDigests(std::vector<std::string> paths, int threads = 0);
    ~CFileDigests();
    CFileDigests(const CFileDigests&) = delete;
    CFileDigests& operator=(const CFileDigests&) = delete;

    std::size_t Size() const { return m_paths.size(); }
    // The worker threads that were started.
    std::size_t Workers() const { return m_workers.size(); }
    // The digest of the file at `index`, once it has been taken.
    const Result& Wait(std::size_t index);

private:
    void Work();
    bool TakeNext();  // digests the next unclaimed file; false when none is left

    std::vector<std::string> m_paths;
    std::vector<Result> m_results;
    std::unique_ptr<std::atomic<bool>[]> m_done;
    std::atomic<std::size_t> m_next{0};
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_finished;
    std::vector<std::thread> m_workers;
};
