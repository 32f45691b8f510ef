#pragma once
// The euro-franc converter's arithmetic, with no window: the text of the
// source box in, the text for the target box (or the reason there is none) out.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace tapirel {

// Francs for one euro, fixed by law.
inline constexpr double kFrancsPerEuro = 6.55957;

enum class ConversionDirection {
    EurosToFrancs,  // "Euro-->FF": reads the euro box, writes the franc box
    FrancsToEuros,  // "FF-->Euro": reads the franc box, writes the euro box
};

enum class ConversionFailure {
    NotANumber,  // the prompt text, an empty box, a word: nothing to convert
    OutOfRange,  // the amount, or the converted amount, is beyond double precision
};

struct ConversionResult {
    bool converted = false;
    std::string text;                                           // the target's new text, when converted
    ConversionFailure failure = ConversionFailure::NotANumber;  // why not, otherwise
};

// The amount converted and rounded to the cent, an exact half cent going up
// (toward plus infinity, for negative amounts too: -500 euros are exactly
// -3279,785 francs and give -3279,78).
//
// The source is read as TextToNumber reads it: an optional "-", digits with
// at most one comma, and the exponent form NumberToText writes. Every such
// text of up to 31 significant digits with an amount below 10^31 is converted
// exactly, on its decimal digits with 128-bit integer arithmetic (UInt128),
// so the decimal a user typed is the number converted, not the binary double
// nearest to it:
// - euros to francs multiplies by 655957 / 100000; the product ends in at most
//   three more decimals than were typed, so its rounding to the cent is exact,
//   ties included (11500 euros are exactly 75435,055 francs and give 75435,06;
//   doubles would give 75435,05);
// - francs to euros divides by 6.55957: the quotient is a rational number that
//   mostly has no end to its decimals, and it is rounded to the nearest cent
//   exactly. It lies exactly on a half cent only when the francs are an odd
//   multiple of half a euro cent's worth, 0,03279785 francs (80,97789165 francs
//   are exactly 12,345 euros and give 12,35); those ties go up like the others.
// A result below 10^15 is written in plain digits with the decimal comma and
// no trailing zeros, exactly as the cents came out (6,56; 65,6; 6559,57). A
// larger one is written as NumberToText writes a number that size, in the
// exponent form (6,55957E+30).
//
// Texts beyond that (more significant digits, or amounts near the top of the
// double range) take the four double-precision steps of ConvertByFourSteps.
ConversionResult Convert(ConversionDirection direction, std::string_view source);

// The converter's original four steps, in double precision throughout:
// convert; write the result as text; read it back, times 100, plus 0.5, whole
// part; divide by 100 and write it. Binary rounding can miss an exact half
// cent here, which is why Convert does not take this road when it can avoid it.
// An amount of 2^52 or more has no fraction of a cent left in a double, so the
// rounding step is skipped for it: its product by 100 could overflow near the
// top of the double range and turn a representable result into a failure.
ConversionResult ConvertByFourSteps(ConversionDirection direction, std::string_view source);

// The unsigned 128-bit integer Convert computes in, in standard C++ so that
// any C++20 compiler builds the converter (MSVC has no 128-bit integer type).
// It has only what that arithmetic needs: sums, products by a 64-bit number,
// quotient and remainder by a 32-bit one, comparisons. Like an unsigned
// integer it wraps modulo 2^128; the converter stays below 3,4 * 10^38.
class UInt128 {
public:
    constexpr UInt128() = default;
    // Implicit, so that 0, 1 or 10 read as they do for a built-in integer.
    constexpr UInt128(std::uint64_t low) : low_(low) {}
    static constexpr UInt128 FromHalves(std::uint64_t high, std::uint64_t low) {
        UInt128 value(low);
        value.high_ = high;
        return value;
    }
    constexpr std::uint64_t High() const { return high_; }
    constexpr std::uint64_t Low() const { return low_; }

    friend constexpr UInt128 operator+(UInt128 a, UInt128 b) {
        const std::uint64_t low = a.low_ + b.low_;
        return FromHalves(a.high_ + b.high_ + (low < a.low_ ? 1 : 0), low);
    }

    friend constexpr UInt128 operator*(UInt128 a, std::uint64_t b) {
        // The low half's full product by four 32-bit partial products, then
        // the high half's product, of which only its low 64 bits remain.
        constexpr std::uint64_t kMask = 0xFFFF'FFFF;
        const std::uint64_t a0 = a.low_ & kMask, a1 = a.low_ >> 32;
        const std::uint64_t b0 = b & kMask, b1 = b >> 32;
        const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
        const std::uint64_t middle = (p00 >> 32) + (p01 & kMask) + (p10 & kMask);  // below 3 * 2^32
        const std::uint64_t low = (p00 & kMask) | (middle << 32);
        const std::uint64_t high = p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32) + a.high_ * b;
        return FromHalves(high, low);
    }

    struct Division;
    // Quotient and remainder by a divisor from 1 to 2^32 - 1, by long
    // division on 32-bit digits: each partial dividend, a remainder below
    // the divisor followed by one digit, fits in 64 bits.
    constexpr Division DivMod(std::uint32_t divisor) const;

    // High half first: the defaulted comparison is then the numeric one.
    friend constexpr auto operator<=>(const UInt128&, const UInt128&) = default;

private:
    std::uint64_t high_ = 0;
    std::uint64_t low_ = 0;
};

struct UInt128::Division {
    UInt128 quotient;
    std::uint32_t remainder = 0;
};

constexpr UInt128::Division UInt128::DivMod(std::uint32_t divisor) const {
    const std::uint64_t digits[4] = {high_ >> 32, high_ & 0xFFFF'FFFF, low_ >> 32, low_ & 0xFFFF'FFFF};
    std::uint64_t quotient[4] = {};
    std::uint64_t remainder = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t partial = (remainder << 32) | digits[i];
        quotient[i] = partial / divisor;
        remainder = partial % divisor;
    }
    return {FromHalves((quotient[0] << 32) | quotient[1], (quotient[2] << 32) | quotient[3]),
            static_cast<std::uint32_t>(remainder)};
}

}  // namespace tapirel
