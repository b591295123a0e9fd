// Reading decimal numbers from XML text (coordinates, elevations) without locale or allocation.
#pragma once

#include <optional>
#include <string_view>

namespace talvenor::engine {

// Parses a decimal number written as XML Schema allows it for xsd:decimal and xsd:double
// (optional sign, digits with an optional fraction, an optional exponent), surrounded by optional
// XML white space. Returns the nearest double (correctly rounded), or nothing when the text is
// empty, has other characters (a decimal comma, "NaN", "INF", hexadecimal, trailing junk) or is out
// of the range of double. Numbers as GPX files hold them (up to 19 significant digits, or longer
// fractions) are converted without the C library and without allocating.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace talvenor::engine
