/*
 * Gives out one mutex, built thread-safely on the first call.
 */
#include "model/library/LibraryLock.h"

std::mutex& LibraryLock() {
    static std::mutex lock;
    return lock;
}
