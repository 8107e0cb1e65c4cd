/*
 * Builds JSON fragments as plain strings for the caller to join, with no shared state: text is
 * escaped byte by byte, and numbers go through fmt after a finiteness test.
 */
#include "output/JsonText.h"

#include <fmt/format.h>

#include <cmath>

namespace talv
{

std::string JsonString(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const char c : text)
    {
        switch (c)
        {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
                out += fmt::format("\\u{:04x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

std::string JsonShortest(double value)
{
    return std::isfinite(value) ? fmt::format("{}", value) : "null";
}

std::string JsonGeneral(double value, int digits)
{
    return std::isfinite(value) ? fmt::format("{:.{}g}", value, digits) : "null";
}

} // namespace talv
