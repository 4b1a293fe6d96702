// Number texts of the collaboration XML: every attribute value is written by SetDouble and read by
// ToDouble, so a large project's reply runs through these millions of times.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "bench/GBenchTable.h"
#include "model/util/ExtString.h"

namespace {

// Page coordinates, scales and areas as they occur: a wide spread of magnitudes and signs.
std::vector<double> SampleValues() {
    std::mt19937_64 rng(20261216);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-6, 9);
    std::vector<double> values(4096);
    for (double& v : values) v = mantissa(rng) * std::pow(10.0, exponent(rng));
    return values;
}

void BM_SetDouble(benchmark::State& state) {
    const std::vector<double> values = SampleValues();
    CExtString s;
    size_t i = 0;
    for (auto _ : state) {
        s.SetDouble(values[i++ & 4095], static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(s.GetString());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetDouble)
    ->Arg(8)
    ->Arg(12)
    ->Arg(20)
    ->Repetitions(zem::bench::kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Apply(zem::bench::WithMinMax);

void BM_ToDouble(benchmark::State& state) {
    std::vector<CExtString> texts;
    for (double v : SampleValues()) {
        CExtString s;
        s.SetDouble(v, 8);
        texts.push_back(s);
    }
    size_t i = 0;
    double sum = 0;
    for (auto _ : state) {
        sum += texts[i++ & 4095].ToDouble();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToDouble)
    ->Repetitions(zem::bench::kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Apply(zem::bench::WithMinMax);

void BM_SetInt(benchmark::State& state) {
    CExtString s;
    unsigned n = 0;
    for (auto _ : state) {
        s.SetInt(static_cast<int>((n++ * 7919u) % 20000000u) - 10000000);
        benchmark::DoNotOptimize(s.GetString());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetInt)
    ->Repetitions(zem::bench::kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Apply(zem::bench::WithMinMax);

void BM_ToInt(benchmark::State& state) {
    CExtString s;
    s.SetInt(-1234567);
    long sum = 0;
    for (auto _ : state) {
        sum += s.ToInt();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToInt)
    ->Repetitions(zem::bench::kRepetitions)
    ->ReportAggregatesOnly(true)
    ->Apply(zem::bench::WithMinMax);

}  // namespace

// No goal: the figures are printed for whoever tunes the number texts.
int main(int argc, char** argv) {
    return zem::bench::RunBenchmarksWithRows(argc, argv, [](const zem::bench::CaseResults&) {});
}
