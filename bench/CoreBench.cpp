// Figures for the calculator's hot paths: one key press and the number-to-text step.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "app/core/NumericText.h"
#include "calculator/CalculatorEngine.h"

namespace {

// One computing operator key: reads two operands from text, adds, writes the result.
void BM_EngineComputingOperator(benchmark::State& state) {
    tapirel::CalculatorEngine engine;
    engine.Load();
    engine.PressNumber("1");
    engine.PressNumber("2");
    engine.PressDecimal();
    engine.PressNumber("5");
    // Before the loop the readout holds "12,5". The first + only stores it; from then on each +
    // adds the last 3 to the accumulator and shows the sum, so every timed press after the first
    // computes.
    for (auto _ : state) {
        engine.PressOperator("+");
        engine.PressNumber("3");
        benchmark::DoNotOptimize(engine.ReadoutText().data());
    }
}
BENCHMARK(BM_EngineComputingOperator);

void BM_EngineDigitKey(benchmark::State& state) {
    tapirel::CalculatorEngine engine;
    engine.Load();
    for (auto _ : state) {
        engine.PressNumber("7");
        // Each 7 adds one whole digit; past 32 characters cancel entry sets "0," and the next 7
        // starts again at "7,", which keeps the text short.
        if (engine.ReadoutText().size() > 32) engine.PressCancelEntry();
        benchmark::DoNotOptimize(engine.ReadoutText().data());
    }
}
BENCHMARK(BM_EngineDigitKey);

void BM_NumberToText(benchmark::State& state) {
    std::mt19937_64 random(1);
    std::vector<double> numbers(1024);
    // Two decimals, from 0 to 999999.99: a draw of 12345678 gives 123456.78.
    for (double& x : numbers) x = static_cast<double>(random() % 100000000) / 100.0;
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask cycles the index through 0 to 1023, matching the vector's size of 1024.
        benchmark::DoNotOptimize(tapirel::NumberToText(numbers[i++ & 1023]));
    }
}
BENCHMARK(BM_NumberToText);

void BM_TextToNumber(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(tapirel::TextToNumber(std::string_view("6559,57")));
    }
}
BENCHMARK(BM_TextToNumber);

}  // namespace
