/*
 * Keeps two process-wide factory pointers in atomics, so a thread that reads one while it is being
 * set gets the old or the new value.
 */
#include "model/library/PageAttachment.h"

#include <atomic>

namespace {
std::atomic<PageDataFactory> g_pageFactory{nullptr};
std::atomic<PageImageDataFactory> g_imageFactory{nullptr};
}  // namespace

void SetPageDataFactory(PageDataFactory factory) {
    g_pageFactory = factory;
}
void SetPageImageDataFactory(PageImageDataFactory factory) {
    g_imageFactory = factory;
}
PageDataFactory GetPageDataFactory() {
    return g_pageFactory;
}
PageImageDataFactory GetPageImageDataFactory() {
    return g_imageFactory;
}
