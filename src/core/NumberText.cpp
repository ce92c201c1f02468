/*
 * Turns numbers into text, and rounds doubles by way of text. For a finite double, std::to_chars
 * supplies the shortest digits and a decimal exponent, and numberText lays them out itself, in
 * fixed notation or with an exponent. No state is kept between calls.
 */
#include "core/NumberText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace ds {

std::string numberText(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits come from to_chars in scientific form ("d.ddde+XX");
    // the layout is then chosen by the decimal exponent, as repr() does.
    std::array<char, 64> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    const std::string_view sci(buf.data(), static_cast<size_t>(res.ptr - buf.data()));

    const bool negative = sci.front() == '-';
    const auto ePos = sci.find('e');
    std::string digits;
    // 12.9 arrives as "1.29e+01" and leaves the digits "129" with exponent 1.
    for (char c : sci.substr(negative ? 1 : 0, ePos - (negative ? 1 : 0)))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    // from_chars does not accept a leading plus, so it is stepped over; a minus is left for it to
    // read.
    std::from_chars(sci.data() + ePos + 1 + (sci[ePos + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                    exponent);

    std::string out = negative ? "-" : "";
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            out += "0.";
            // 0.00012 has digits "12" and exponent -4: three zeros follow the point.
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else {
            const auto intLen = static_cast<size_t>(exponent) + 1;
            // 300 has the digit "3" and exponent 2, so two zeros and ".0" complete it.
            if (digits.size() <= intLen) {
                out += digits;
                out.append(intLen - digits.size(), '0');
                out += ".0";
            } else {
                out += digits.substr(0, intLen);
                out += '.';
                out += digits.substr(intLen);
            }
        }
        return out;
    }

    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int absExp = exponent < 0 ? -exponent : exponent;
    if (absExp < 10)
        out += '0';
    out += std::to_string(absExp);
    return out;
}

std::string numberText(std::int64_t value) {
    return std::to_string(value);
}

double roundToThreeDecimals(double value) {
    if (!std::isfinite(value))
        return value;
    // The largest double has 309 digits before the point, so sign, point and three decimals still
    // fit.
    std::array<char, 400> buf{};
    const auto res =
        std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::fixed, 3);
    double rounded = 0.0;
    std::from_chars(buf.data(), res.ptr, rounded);
    return rounded;
}

} // namespace ds
