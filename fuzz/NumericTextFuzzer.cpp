// Any bytes as a readout or a converter box: TextToNumber either refuses them
// with NumericTextError or yields a finite number that NumberToText writes
// back into a text reading as the very same number.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "app/NumericText.h"
#include "fuzz/FuzzCheck.h"

namespace {

using tapirel::NumberToText;
using tapirel::NumericTextError;
using tapirel::TextToNumber;
using tapirel::fuzzing::Printable;

// Only what NumberToText may put on a screen: digits, one comma, a leading
// minus and the exponent mark with its sign. Rules out "inf", "nan", "." and blanks.
bool WrittenForm(const std::string& text) {
    if (text.empty()) return false;
    int commas = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') continue;
        if (c == ',' && ++commas == 1) continue;
        if (c == '-' && (i == 0 || text[i - 1] == 'E')) continue;
        if (c == '+' && i > 0 && text[i - 1] == 'E') continue;
        if (c == 'E' && i > 0) continue;
        return false;
    }
    return true;
}

void RoundTrip(double number, const std::string& origin) {
    std::string written;
    try {
        written = NumberToText(number);
    } catch (const NumericTextError&) {
        tapirel::fuzzing::Fail("NumberToText refused a finite number", origin);
    }
    FUZZ_CHECK(WrittenForm(written), origin + " -> " + written);
    double back = 0.0;
    try {
        back = TextToNumber(std::string_view(written));
    } catch (const NumericTextError&) {
        tapirel::fuzzing::Fail("TextToNumber refused what NumberToText wrote", origin + " -> " + written);
    }
    FUZZ_CHECK(back == number, origin + " -> " + written);
    // Writing the number read back gives the same text: nothing drifts when a
    // result is shown, read and shown again.
    FUZZ_CHECK(NumberToText(back) == written, origin + " -> " + written);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    double number = 0.0;
    bool accepted = true;
    try {
        number = TextToNumber(text);
    } catch (const NumericTextError&) {
        accepted = false;  // refusing a text is an answer; any other exception escapes and is a finding
    }
    if (accepted) {
        FUZZ_CHECK(std::isfinite(number), Printable(text));
        RoundTrip(number, Printable(text));
    }

    // The same bytes as a raw double: results of arithmetic can be any double.
    if (size >= sizeof(double)) {
        double raw = 0.0;
        std::memcpy(&raw, data, sizeof raw);
        if (std::isfinite(raw)) {
            RoundTrip(raw, "raw double");
        } else {
            bool refused = false;
            try {
                (void)NumberToText(raw);
            } catch (const NumericTextError& error) {
                refused = error.kind() == NumericTextError::Kind::OutOfRange;
            }
            FUZZ_CHECK(refused, "NumberToText wrote infinity or NaN");
        }
    }
    return 0;
}
