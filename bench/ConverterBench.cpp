// Figures for the converter: the exact conversion on the typed digits
// against the four double steps it replaces.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "calculator/Converter.h"

namespace {

const std::vector<std::string>& Amounts() {
    static const std::vector<std::string> amounts = {
        "1", "12,5", "11500", "-500", "6559,57", "0,03279785", "1234567890123,45", "1E+30"};
    return amounts;
}

void BM_ConvertExact(benchmark::State& state) {
    const auto direction = static_cast<tapirel::ConversionDirection>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tapirel::Convert(direction, Amounts()[i++ % Amounts().size()]));
    }
}
BENCHMARK(BM_ConvertExact)->Arg(0)->Arg(1);

void BM_ConvertByFourSteps(benchmark::State& state) {
    const auto direction = static_cast<tapirel::ConversionDirection>(state.range(0));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tapirel::ConvertByFourSteps(direction, Amounts()[i++ % Amounts().size()]));
    }
}
BENCHMARK(BM_ConvertByFourSteps)->Arg(0)->Arg(1);

}  // namespace
