#pragma once

// The main of a Google Benchmark program that needs widgets: an offscreen Qt application around the run.

#include <QApplication>

#include "bench/GBenchTable.h"

inline int RunQtBenchmarks(int argc, char** argv,
                           const std::function<void(const zem::bench::CaseResults&)>& rows = {}) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return zem::bench::RunBenchmarksWithRows(
        argc, argv, rows ? rows : [](const zem::bench::CaseResults&) {});
}
