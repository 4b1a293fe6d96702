#pragma once

#include <mutex>

// The one process-wide lock of the document library. It guards exactly the two identifier counters
// (a document's next page id and a page's next entity id), held for one read-and-increment, never nested.
std::mutex& LibraryLock();
