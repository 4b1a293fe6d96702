#pragma once

// The Google Benchmark programs report like the others: each case with repetitions also gets the minimum
// and the maximum of its runs, a case that failed its output check ends the program with exit code 2 (no
// figure of wrong work), and once every case has run the program turns the results into rows of the
// closing table.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/Measure.h"

namespace zem::bench {

inline double SmallestOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}
inline double LargestOf(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Adds "min" and "max" to the mean, median and deviation of a case's repetitions:
// BENCHMARK(f)->Apply(WithMinMax).
inline void WithMinMax(benchmark::internal::Benchmark* b) {
    b->ComputeStatistics("min", SmallestOf)->ComputeStatistics("max", LargestOf);
}

// What the cases gave, by case ("Function" or "Function/arg:1/...") and statistic ("median", "min",
// "max", or "" for a case run once): its real time in ms and its counters.
class CaseResults {
public:
    struct Result {
        double ms = 0;
        std::map<std::string, double> counters;
    };
    void Add(const std::string& name, const std::string& statistic, Result r) {
        results_[name + "|" + statistic] = std::move(r);
    }
    // Whether the case ran (a filter on the command line leaves cases out).
    bool Has(const std::string& name, const std::string& statistic = "median") const {
        return results_.count(name + "|" + statistic) != 0;
    }
    // A figure the rows need that no case gave is a failed benchmark, not a zero.
    const Result& Get(const std::string& name, const std::string& statistic = "median") const {
        auto it = results_.find(name + "|" + statistic);
        if (it == results_.end()) Fail("no result for " + name + " (" + statistic + ")");
        return it->second;
    }
    double Ms(const std::string& name, const std::string& statistic = "median") const {
        return Get(name, statistic).ms;
    }
    double Counter(const std::string& name, const std::string& counter,
                   const std::string& statistic = "median") const {
        const Result& r = Get(name, statistic);
        auto it = r.counters.find(counter);
        if (it == r.counters.end()) Fail("no counter " + counter + " for " + name);
        return it->second;
    }

private:
    std::map<std::string, Result> results_;
};

// "median 12.3 ms (min 11.9, max 13.0)" for a case with repetitions.
inline std::string MsWithRange(const CaseResults& r, const std::string& name) {
    char t[96];
    std::snprintf(t, sizeof t, "%s (min %.1f, max %.1f)", zem::bench::Ms(r.Ms(name)).c_str(),
                  r.Ms(name, "min"), r.Ms(name, "max"));
    return t;
}

class TableReporter : public benchmark::ConsoleReporter {
public:
    explicit TableReporter(CaseResults& results)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None), results_(results) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) {
                std::fflush(stdout);
                Fail(run.benchmark_name() + ": " + run.error_message);
            }
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
            CaseResults::Result r;
            r.ms = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            for (const auto& [key, counter] : run.counters) r.counters[key] = counter.value;
            results_.Add(name, run.run_type == Run::RT_Aggregate ? run.aggregate_name : "", std::move(r));
        }
    }

private:
    CaseResults& results_;
};

// Runs the registered cases, then hands their results to `rows`.
inline int RunBenchmarksWithRows(int argc, char** argv, const std::function<void(const CaseResults&)>& rows) {
    benchmark::Initialize(&argc, argv);
    std::printf("load average %s\n", LoadAverage().c_str());
    CaseResults results;
    TableReporter reporter(results);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    rows(results);
    return 0;
}

}  // namespace zem::bench
