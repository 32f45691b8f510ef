#!/usr/bin/env python3
"""Writes HalfCentCases.inc, the converter's cases a hair away from a half cent.

Each case is an amount that lies exactly on half a cent once converted, moved
by 10^-n (n from 28 to 200) up or down, with either sign, written as a user
types it: plain digits with the comma, or the exponent form. The expected
cents come from exact fractions, floor(100 x + 1/2), worked out here with
Python's own rational numbers and nothing of the converter's, so the table is
an independent check of its long multiplication and division.

Run from anywhere; the file is written beside this script:
    python3 tests/calculator/half_cent_cases.py
"""

import math
import pathlib
from fractions import Fraction

RATE = Fraction(655957, 100000)  # francs for one euro

# Amounts that convert to exactly half a cent: 500 and 11500 euros are
# 3279,785 and 75435,055 francs; 0,03279785 and 80,97789165 francs are
# 0,005 and 12,345 euros.
TIES = [
    ("kToFrancs", "500"),
    ("kToFrancs", "11500"),
    ("kToEuros", "0,03279785"),
    ("kToEuros", "80,97789165"),
]
TAILS = [28, 29, 30, 31, 32, 33, 40, 64, 100, 200]
EXPONENT_FORM_TAILS = [31, 100]


def read(text):
    return Fraction(text.replace(",", "."))


def converted(direction, amount):
    return amount * RATE if direction == "kToFrancs" else amount / RATE


def cents_text(cents):
    """Whole cents as the converter writes them below 10^15."""
    sign = "-" if cents < 0 else ""
    whole, fraction = divmod(abs(cents), 100)
    text = sign + str(whole)
    if fraction:
        text += "," + f"{fraction:02d}".rstrip("0")
    return text


def plain_text(amount, decimals):
    """A terminating decimal with the given number of decimals, comma form."""
    scaled = amount * 10**decimals
    assert scaled.denominator == 1
    sign = "-" if scaled < 0 else ""
    digits = str(abs(scaled.numerator)).rjust(decimals + 1, "0")
    whole, fraction = digits[:-decimals], digits[-decimals:]
    return sign + whole + ("," + fraction.rstrip("0") if fraction.rstrip("0") else "")


def exponent_text(amount, decimals):
    """The same amount as d,ddd...E+k, the form NumberToText writes."""
    scaled = amount * 10**decimals
    sign = "-" if scaled < 0 else ""
    digits = str(abs(scaled.numerator))
    exponent = len(digits) - 1 - decimals
    mantissa = digits[0] + ("," + digits[1:].rstrip("0") if digits[1:].rstrip("0") else "")
    return f"{sign}{mantissa}E{'+' if exponent >= 0 else '-'}{abs(exponent)}"


def cases():
    for direction, tie in TIES:
        base = read(tie)
        assert converted(direction, base) * 200 % 2 == 1  # an odd number of half cents
        for n in TAILS:
            for shift in (1, -1):
                for sign in (1, -1):
                    amount = sign * (base + shift * Fraction(1, 10**n))
                    cents = math.floor(converted(direction, amount) * 100 + Fraction(1, 2))
                    writings = [plain_text(amount, n)]
                    if n in EXPONENT_FORM_TAILS:
                        writings.append(exponent_text(amount, n))
                    for text in writings:
                        yield direction, text, cents_text(cents)


def main():
    lines = [
        "// Written by half_cent_cases.py; do not edit, run it again.",
        "// { direction, amount a hair off a half cent, its exact nearest cent }",
    ]
    lines += [f'{{{d}, "{t}", "{e}"}},' for d, t, e in cases()]
    out = pathlib.Path(__file__).with_name("HalfCentCases.inc")
    out.write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
