/*
 * Holds one process-wide host pointer, which is null until SetPrintHost runs.
 */
#include "printing/PrintHost.h"

namespace {
IPrintHost* g_host = nullptr;
}

void SetPrintHost(IPrintHost* host) {
    g_host = host;
}

IPrintHost* GetPrintHost() {
    return g_host;
}
