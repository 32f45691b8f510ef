// Any text in a converter box, either way: the conversion never throws; it
// refuses exactly the texts that are no amount, and what it writes is an
// amount to the cent that reads back, within half a cent of the exact
// product, and within a cent of the converter's plain double arithmetic.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/NumericText.h"
#include "calculator/Converter.h"
#include "fuzz/FuzzCheck.h"

namespace {

using tapirel::ConversionDirection;
using tapirel::ConversionFailure;
using tapirel::ConversionResult;
using tapirel::NumericTextError;
using tapirel::fuzzing::Printable;

// Plain digits with at most two after the comma and no trailing zero after
// it; or NumberToText's exponent form for amounts of 10^15 and more.
bool CentsForm(const std::string& text) {
    if (text.find('E') != std::string::npos) return true;
    const auto comma = text.find(',');
    if (comma == std::string::npos) return true;
    const std::size_t decimals = text.size() - comma - 1;
    return decimals >= 1 && decimals <= 2 && text.back() != '0';
}

double Read(const std::string& text, const std::string& where) {
    try {
        const double value = tapirel::TextToNumber(std::string_view(text));
        FUZZ_CHECK(std::isfinite(value), where);
        return value;
    } catch (const NumericTextError&) {
        tapirel::fuzzing::Fail("a converted amount does not read back", where);
    }
}

ConversionResult Run(ConversionDirection direction, std::string_view source, bool fourSteps) {
    try {
        return fourSteps ? tapirel::ConvertByFourSteps(direction, source) : tapirel::Convert(direction, source);
    } catch (...) {
        tapirel::fuzzing::Fail("the conversion threw", Printable(source));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const auto direction = (data[0] & 1) ? ConversionDirection::FrancsToEuros : ConversionDirection::EurosToFrancs;
    const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string where =
        std::string(direction == ConversionDirection::EurosToFrancs ? "EUR->FF " : "FF->EUR ") + Printable(source);

    // What the box holds, as the rest of the program reads it.
    bool isAmount = true;
    NumericTextError::Kind refusal = NumericTextError::Kind::NotANumber;
    double amount = 0.0;
    try {
        amount = tapirel::TextToNumber(source);
    } catch (const NumericTextError& error) {
        isAmount = false;
        refusal = error.kind();
    }

    const ConversionResult exact = Run(direction, source, false);
    const ConversionResult plain = Run(direction, source, true);

    if (!isAmount) {
        // Nothing that is no amount is ever converted, and the reason matches.
        FUZZ_CHECK(!exact.converted && !plain.converted, where);
        const auto expected = refusal == NumericTextError::Kind::NotANumber ? ConversionFailure::NotANumber
                                                                            : ConversionFailure::OutOfRange;
        FUZZ_CHECK(exact.failure == expected && plain.failure == expected, where);
        return 0;
    }
    const double product = direction == ConversionDirection::EurosToFrancs ? amount * tapirel::kFrancsPerEuro
                                                                           : amount / tapirel::kFrancsPerEuro;
    if (!exact.converted) {
        // An amount is refused only when its conversion leaves double range.
        FUZZ_CHECK(exact.failure == ConversionFailure::OutOfRange, where);
        FUZZ_CHECK(!std::isfinite(product) || std::fabs(product) > 1e307, where);
        return 0;
    }
    FUZZ_CHECK(!exact.text.empty() && CentsForm(exact.text), where + " -> " + exact.text);
    const double converted = Read(exact.text, where + " -> " + exact.text);

    // Within half a cent of the product, plus what doubles cannot tell apart
    // at that size.
    const double slack = 0.005 + std::fabs(product) * 1e-12;
    FUZZ_CHECK(std::fabs(converted - product) <= slack, where + " -> " + exact.text);

    if (plain.converted) {
        FUZZ_CHECK(CentsForm(plain.text) || std::fabs(product) >= 4.5e15, where + " -> " + plain.text);
        const double fourSteps = Read(plain.text, where + " -> " + plain.text);
        // The two roads differ at most at an exact half cent that binary
        // arithmetic misses: by one cent.
        FUZZ_CHECK(std::fabs(fourSteps - converted) <= 0.01 + std::fabs(product) * 1e-12,
                   where + " -> " + exact.text + " / " + plain.text);
    }

    // Back the other way lands within a cent of where it started.
    if (std::fabs(amount) < 1e12) {
        const auto back = direction == ConversionDirection::EurosToFrancs ? ConversionDirection::FrancsToEuros
                                                                          : ConversionDirection::EurosToFrancs;
        const ConversionResult returned = Run(back, exact.text, false);
        FUZZ_CHECK(returned.converted, where + " -> " + exact.text);
        const double again = Read(returned.text, where + " -> " + exact.text + " -> " + returned.text);
        const double tolerance = direction == ConversionDirection::EurosToFrancs ? 0.006 : 0.04;
        FUZZ_CHECK(std::fabs(again - amount) <= tolerance + std::fabs(amount) * 1e-12,
                   where + " -> " + exact.text + " -> " + returned.text);
    }
    return 0;
}
