#include "model/library/ModelRevision.h"

#include <atomic>

namespace {
// Documents may be read on other threads; the count only has to move, never to be exact.
std::atomic<std::uint64_t> g_revision{1};
}  // namespace

std::uint64_t GetMarkupRevision() {
    return g_revision.load(std::memory_order_relaxed);
}

void NoteMarkupChange() {
    g_revision.fetch_add(1, std::memory_order_relaxed);
}
