// Figures for the converter: the exact conversion on the typed digits
// against the four double steps it replaces, and how its time grows with the
// number of digits typed.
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

// An amount a hair above a half cent, 11500 + 10^-n euros or 80,97789165 +
// 10^-n francs, with n digits after the comma: every digit goes through the
// long multiplication or division. Linear: ten times the digits, ten times
// the time.
void BM_ConvertLongAmount(benchmark::State& state) {
    const auto direction = static_cast<tapirel::ConversionDirection>(state.range(0));
    const auto decimals = static_cast<std::size_t>(state.range(1));
    const std::string tie = direction == tapirel::ConversionDirection::EurosToFrancs ? "11500," : "80,97789165";
    const std::string amount = tie + std::string(decimals - (tie.size() - tie.find(',') - 1) - 1, '0') + "1";
    for (auto _ : state) benchmark::DoNotOptimize(tapirel::Convert(direction, amount));
}
BENCHMARK(BM_ConvertLongAmount)->ArgsProduct({{0, 1}, {100, 1000, 10000, 100000}});

}  // namespace
