#include "foundation/security/FileDigests.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "platform/base/Cpus.h"

CFileDigests::CFileDigests(std::vector<std::string> paths, int threads)
    : m_paths(std::move(paths)),
      m_results(m_paths.size()),
      m_done(std::make_unique<std::atomic<bool>[]>(m_paths.size())) {
    for (std::size_t i = 0; i < m_paths.size(); ++i) m_done[i].store(false, std::memory_order_relaxed);
    if (threads <= 0) threads = std::max(1, UsableCpuCount() - 1);
    const std::size_t workers = std::min(m_paths.size(), std::size_t(threads));
    m_workers.reserve(workers);
    try {
        for (std::size_t i = 0; i < workers; ++i) m_workers.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // Fewer workers than asked for: the caller takes what they leave.
    }
}

CFileDigests::~CFileDigests() {
    m_stop.store(true);
    for (std::thread& t : m_workers) t.join();
}

bool CFileDigests::TakeNext() {
    if (m_stop.load(std::memory_order_relaxed)) return false;
    const std::size_t i = m_next.fetch_add(1);
    if (i >= m_paths.size()) return false;
    Result& result = m_results[i];
    try {
        CSha1 sha;
        result.read = sha.HashFile(m_paths[i]) == 1;
        if (result.read) {
            sha.Final();
            sha.CopyDigest(result.digest);
        }
    } catch (const std::bad_alloc&) {
        result.read = false;  // no digest rather than a worker ending the program
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_done[i].store(true, std::memory_order_release);
    }
    m_finished.notify_all();
    return true;
}

void CFileDigests::Work() {
    while (TakeNext()) {
    }
}

const CFileDigests::Result& CFileDigests::Wait(std::size_t index) {
    while (!m_done[index].load(std::memory_order_acquire)) {
        if (TakeNext()) continue;
        // Every file is claimed: the one asked for is being digested on a worker.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_finished.wait(lock, [&] { return m_done[index].load(std::memory_order_acquire); });
    }
    return m_results[index];
}
