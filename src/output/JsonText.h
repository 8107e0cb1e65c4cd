#pragma once
// Pieces of hand-written JSON text: quoted strings with the escapes JSON requires, and numbers
// that are always valid JSON (a non-finite value is written null).

#include <string>

namespace talv
{

/// The text between double quotes; '"', '\\' and control bytes are escaped ("\n", "\r", "\t",
/// "\b", "\f", else "\u00XX"). Other bytes, UTF-8 included, are copied unchanged.
std::string JsonString(const std::string& text);

/// The shortest decimal text that reads back as the same double ("1500", "0.001", "1e-05").
std::string JsonShortest(double value);

/// The general form with `digits` significant digits, trailing zeros removed ("%.{digits}g").
std::string JsonGeneral(double value, int digits);

} // namespace talv
