// Loading, normalising and writing whole configurations, and the configuration text form.

#include "config/Config.h"

#include "config/ConfigInternal.h"
#include "core/Files.h"
#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "output/Hdf5Writer.h"

#include <H5Cpp.h>
#include <fmt/format.h>
#include <libconfig.h++>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>

namespace talv::config
{

namespace
{

// Number text must not depend on the user's locale while libconfig parses; the numeric
// category is held at "C" for the length of a load and restored afterwards.
class NumericLocaleGuard
{
public:
    NumericLocaleGuard()
    {
        if (const char* cur = std::setlocale(LC_NUMERIC, nullptr))
            m_Saved = cur;
        std::setlocale(LC_NUMERIC, "C");
    }
    ~NumericLocaleGuard()
    {
        if (!m_Saved.empty())
            std::setlocale(LC_NUMERIC, m_Saved.c_str());
    }
    NumericLocaleGuard(const NumericLocaleGuard&) = delete;
    NumericLocaleGuard& operator=(const NumericLocaleGuard&) = delete;

private:
    std::string m_Saved;
};

bool IsHdf5Name(const std::string& filename)
{
    const std::string ext = GetExtension(filename, false);
    return CaseInsStringCompare(ext, ".h5") || CaseInsStringCompare(ext, ".hdf5");
}

// The parser reads a number without a decimal point or exponent as a 32-bit integer and wraps
// larger ones, so an integral value outside that range keeps a decimal point.
std::string KeepOutOfRangeAsFloat(std::string text, double v)
{
    const bool bOutside = v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max();
    if (bOutside && text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

// Shortest text that reads back as the same double. Infinities become numbers too large for a
// double, which the parser reads back as infinity.
std::string DoubleText(double v)
{
    if (std::isinf(v))
        return v > 0 ? "1e+999" : "-1e+999";
    return KeepOutOfRangeAsFloat(fmt::format("{}", v), v);
}

// Matrix entries in general notation with 15 significant digits, widened to 16 or 17 only
// where 15 would not read back as the same double.
std::string MatrixEntryText(double v)
{
    if (std::isinf(v))
        return v > 0 ? "1e+999" : "-1e+999";
    std::string text;
    for (int precision = 15; precision <= 17; ++precision)
    {
        text = fmt::format("{:.{}g}", v, precision);
        if (std::strtod(text.c_str(), nullptr) == v)
            break;
    }
    return KeepOutOfRangeAsFloat(text, v);
}

std::string MatrixText(const Eigen::MatrixXd& m)
{
    std::vector<std::string> cells(static_cast<std::size_t>(m.size()));
    std::size_t width = 0;
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
        {
            std::string& cell = cells[static_cast<std::size_t>(r * m.cols() + c)];
            cell = MatrixEntryText(m(r, c));
            width = std::max(width, cell.size());
        }
    std::string out = "(";
    for (Eigen::Index r = 0; r < m.rows(); ++r)
    {
        if (r > 0)
            out += ",\n ";
        out += "(";
        for (Eigen::Index c = 0; c < m.cols(); ++c)
        {
            if (c > 0)
                out += ", ";
            out += fmt::format("{:>{}}", cells[static_cast<std::size_t>(r * m.cols() + c)], width);
        }
        out += ")";
    }
    out += ")";
    return out;
}

bool IsNameStart(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '*';
}

bool IsNameChar(char c)
{
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The whole of a regular file; empty when it is not one or cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& name)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(name), ec))
        return std::nullopt;
    std::ifstream in(std::filesystem::path(name), std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return text;
}

// Deepest include nesting followed (the parser's own limit).
constexpr int kMaxIncludeDepth = 10;

// A NUL byte would end the text for the parser, which drops the rest silently; it is refused.
// The parser reads an integer literal without the suffix L as 32 bits and wraps a larger one
// (4294967297 becomes 1); with the suffix it saturates at the 64-bit range. Both would change the
// value silently, so the text is scanned first, with the parser's lexical rules (strings, comments,
// names, numbers), and such a literal is refused with its line. Included files are scanned the
// same way; an include naming something other than a regular file (a device or a pipe would never
// end) is refused, and so is any include where bAllowInclude is false.
bool CheckConfigText(const std::string& text, const std::string& source, bool bAllowInclude, int depth)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    int line = 1;
    auto skipTo = [&](std::size_t end)
    {
        for (; i < end && i < n; ++i)
            line += text[i] == '\n' ? 1 : 0;
    };
    while (i < n)
    {
        const char c = text[i];
        const char next = i + 1 < n ? text[i + 1] : '\0';
        // The parser would end the text at a NUL byte and drop the rest without a word.
        if (c == '\0')
        {
            LogErrorFmt("Configuration file - {} holds a NUL byte at line {}", source, line);
            return false;
        }
        if (c == '#' || (c == '/' && next == '/'))
        {
            const std::size_t eol = text.find('\n', i);
            i = eol == std::string::npos ? n : eol;
        }
        else if (c == '/' && next == '*')
        {
            const std::size_t end = text.find("*/", i + 2);
            skipTo(end == std::string::npos ? n : end + 2);
        }
        else if (c == '"')
        {
            std::size_t j = i + 1;
            while (j < n && text[j] != '"')
                j += text[j] == '\\' ? 2 : 1;
            skipTo(j + 1);
        }
        else if (c == '@' && text.compare(i, 8, "@include") == 0)
        {
            const int includeLine = line;
            std::size_t open = text.find_first_not_of(" \t", i + 8);
            if (open == std::string::npos || text[open] != '"')
            {
                skipTo(i + 8);
                continue;
            }
            const std::size_t close = text.find('"', open + 1);
            if (close == std::string::npos)
            {
                skipTo(n);
                continue;
            }
            const std::string name = text.substr(open + 1, close - open - 1);
            skipTo(close + 1);
            if (!bAllowInclude)
            {
                LogErrorFmt("Configuration file - {} may not include other files ({} at line {})", source,
                            name, includeLine);
                return false;
            }
            if (depth >= kMaxIncludeDepth)
                continue; // the parser reports the nesting itself
            std::error_code ec;
            if (!std::filesystem::is_regular_file(std::filesystem::path(name), ec))
            {
                LogErrorFmt("Configuration file - Included {} at {}:{} is not a readable file", name, source,
                            includeLine);
                return false;
            }
            const std::optional<std::string> included = ReadWholeFile(name);
            if (included && !CheckConfigText(*included, name, bAllowInclude, depth + 1))
                return false;
        }
        else if (IsNameStart(c))
        {
            while (i < n && IsNameChar(text[i]))
                ++i;
        }
        else if (IsDigit(c) || ((c == '-' || c == '+') && (IsDigit(next) || next == '.')) ||
                 (c == '.' && IsDigit(next)))
        {
            const std::size_t start = i;
            const bool bHex =
                c == '0' && (next == 'x' || next == 'X') && i + 2 < n && IsHexDigit(text[i + 2]);
            bool bFloat = false;
            if (bHex)
            {
                i += 2;
                while (i < n && IsHexDigit(text[i]))
                    ++i;
            }
            else
            {
                if (c == '-' || c == '+')
                    ++i;
                while (i < n && IsDigit(text[i]))
                    ++i;
                if (i < n && text[i] == '.')
                {
                    bFloat = true;
                    ++i;
                    while (i < n && IsDigit(text[i]))
                        ++i;
                }
                if (i < n && (text[i] == 'e' || text[i] == 'E'))
                {
                    std::size_t j = i + 1;
                    if (j < n && (text[j] == '-' || text[j] == '+'))
                        ++j;
                    if (j < n && IsDigit(text[j]))
                    {
                        bFloat = true;
                        i = j;
                        while (i < n && IsDigit(text[i]))
                            ++i;
                    }
                }
            }
            if (bFloat)
                continue;
            const std::string literal = text.substr(start, i - start);
            const bool bLong = i < n && text[i] == 'L';
            while (i < n && text[i] == 'L' && i - start < literal.size() + 2)
                ++i;
            const char* first = literal.data() + (literal[0] == '+' ? 1 : 0);
            const char* last = literal.data() + literal.size();
            bool bInRange = false;
            if (bHex)
            {
                std::uint64_t v = 0;
                const auto [ptr, ec] = std::from_chars(first + 2, last, v, 16);
                const std::uint64_t limit = bLong ? std::numeric_limits<std::int64_t>::max()
                                                  : std::numeric_limits<std::int32_t>::max();
                bInRange = ec == std::errc() && ptr == last && v <= limit;
            }
            else
            {
                std::int64_t v = 0;
                const auto [ptr, ec] = std::from_chars(first, last, v);
                bInRange = ec == std::errc() && ptr == last &&
                           (bLong || (v >= std::numeric_limits<std::int32_t>::min() &&
                                      v <= std::numeric_limits<std::int32_t>::max()));
            }
            if (!bInRange)
            {
                LogErrorFmt("Configuration file - Integer {} at {}:{} is out of range{}", literal, source,
                            line,
                            bLong ? " for 64 bits" : " (a 64-bit integer is written with the suffix L)");
                return false;
            }
        }
        else
        {
            skipTo(i + 1);
        }
    }
    return true;
}

bool HoldsNaN(const ConfigValue& v)
{
    if (const double* d = std::get_if<double>(&v))
        return std::isnan(*d);
    if (const auto* vec = std::get_if<std::vector<double>>(&v))
        return std::any_of(vec->begin(), vec->end(), [](double x) { return std::isnan(x); });
    if (const auto* m = std::get_if<Eigen::MatrixXd>(&v))
        return m->hasNaN();
    return false;
}

} // namespace

namespace internal
{

std::string QuoteConfigString(const std::string& text)
{
    std::string out = "\"";
    out.reserve(text.size() + 2);
    for (char ch : text)
    {
        switch (ch)
        {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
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
        case '\f':
            out += "\\f";
            break;
        default:
        {
            const auto u = static_cast<unsigned char>(ch);
            if (u < 0x20 || u == 0x7f)
                out += fmt::format("\\x{:02X}", static_cast<unsigned>(u));
            else
                out += ch;
        }
        }
    }
    out += "\"";
    return out;
}

} // namespace internal

// --- Loading ---

bool Config::LoadConfig(const std::string& filename)
{
    m_bLoaded = false;
    bool bExists = false;
    try
    {
        bExists = FileExists(filename);
    }
    catch (const std::exception& e)
    {
        LogErrorFmt("Configuration file {} cannot be read: {}", filename, e.what());
        return false;
    }
    if (!bExists)
    {
        LogErrorFmt("Configuration file {} does not exist", filename);
        return false;
    }

    NumericLocaleGuard localeGuard;
    try
    {
        if (IsHdf5Name(filename))
        {
            H5::Exception::dontPrint();
            std::string text;
            if (std::string problem; !CheckHdf5RootGroup(filename, problem, {"/config_file"}))
            {
                LogErrorFmt("Configuration file - {} could not be opened as an HDF5 file: {}", filename,
                            problem);
                return false;
            }
            try
            {
                H5::H5File file(filename, H5F_ACC_RDONLY);
                text = ReadEntryHdf5<std::string>(file, "/config_file", false, true);
            }
            catch (const H5::Exception&)
            {
                LogErrorFmt("Configuration file - {} could not be opened as an HDF5 file", filename);
                return false;
            }
            if (text.empty())
            {
                LogErrorFmt("Could not read configuration from {}", filename);
                return false;
            }
            if (!CheckConfigText(text, filename, false, 0))
                return false;
            try
            {
                m_Config->readString(text);
            }
            catch (const libconfig::ParseException& e)
            {
                LogErrorFmt("Configuration file - Parse error at {}:{} - {}",
                            e.getFile() ? e.getFile() : filename, e.getLine(), e.getError());
                return false;
            }
        }
        else
        {
            // What cannot be read here is left to the parser, which reports it as an I/O error.
            if (const std::optional<std::string> text = ReadWholeFile(filename))
            {
                if (!CheckConfigText(*text, filename, true, 0))
                    return false;
            }
            m_Config->readFile(filename.c_str());
        }
    }
    catch (const libconfig::FileIOException&)
    {
        LogErrorFmt("Configuration file - I/O error while reading file {}", filename);
        return false;
    }
    catch (const libconfig::ParseException& e)
    {
        LogErrorFmt("Configuration file - Parse error at {}:{} - {}", e.getFile() ? e.getFile() : filename,
                    e.getLine(), e.getError());
        return false;
    }

    m_Config->setOptions(libconfig::Setting::OptionAutoConvert);
    m_bLoaded = true;
    m_Filename = filename;
    NormalizeKeys();
    ResetKeyUse();
    return true;
}

bool Config::LoadConfigFromString(const std::string& text)
{
    m_bLoaded = false;
    if (!CheckConfigText(text, "configuration text", true, 0))
        return false;
    NumericLocaleGuard localeGuard;
    try
    {
        m_Config->readString(text);
    }
    catch (const libconfig::ParseException& e)
    {
        LogErrorFmt("Configuration - Parse error at line {} - {}", e.getLine(), e.getError());
        return false;
    }
    m_Config->setOptions(libconfig::Setting::OptionAutoConvert);
    m_bLoaded = true;
    m_Filename = "String";
    NormalizeKeys();
    ResetKeyUse();
    return true;
}

bool Config::NormalizeKeys()
{
    const PauseWriteNotes pause(*this);
    NoteUnheldSettings(m_Config->getRoot(), "");
    const ConfigPairs pairs = GetAllKeys();
    libconfig::Setting& root = m_Config->getRoot();
    while (root.getLength() > 0)
        root.remove(0u);

    // Every pair that can be set is set; each refused key is named, none silently dropped.
    bool bAllSet = true;
    for (const ConfigPair& pair : pairs)
    {
        if (!SetKeyVariant(StringToLower(pair.first), pair.second))
        {
            LogErrorFmt("Configuration file - Key {} could not be stored and is ignored", pair.first);
            bAllSet = false;
        }
    }
    return bAllSet;
}

std::string Config::ReadHdf5Config(const std::string& filename)
{
    H5::Exception::dontPrint();
    if (std::string problem; !CheckHdf5RootGroup(filename, problem, {"/config_file"}))
        return "";
    try
    {
        H5::H5File file(filename, H5F_ACC_RDONLY);
        return ReadEntryHdf5<std::string>(file, "/config_file", false, true);
    }
    catch (const H5::Exception&)
    {
        return "";
    }
}

// --- State ---

bool Config::IsEmpty()
{
    return m_Config->getRoot().getLength() == 0;
}

void Config::SetFilename(const std::string& name)
{
    // Absolute, not canonical: the working folder joined with a relative name.
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(name, ec);
    m_Filename = ec ? name : abs.string();
}

void Config::Clear()
{
    libconfig::Setting& root = m_Config->getRoot();
    while (root.getLength() > 0)
        root.remove(0u);
    m_Filename.clear();
    m_bLoaded = false;
    ResetKeyUse();
}

// --- Writing ---

bool Config::SaveConfig(const std::string& filename) const
{
    // Written in the store's own text form: libconfig's writer rounds floats to six digits.
    const std::string text = SaveConfigToString();
    std::ofstream out(filename, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out)
        out.close();
    if (!out)
    {
        LogErrorFmt("Configuration file - I/O error while writing file");
        return false;
    }
    return true;
}

std::string Config::SaveConfigToString() const
{
    std::string out;
    const libconfig::Setting& root = m_Config->getRoot();
    for (int i = 0; i < root.getLength(); ++i)
        CfgToStr(root[i], out, 0);
    return out;
}

std::string GenLevelSpaces(int depth)
{
    return fmt::format("{: >{}}", "", 2 * std::max(depth, 0));
}

void CfgToStr(const libconfig::Setting& setting, std::string& out, int depth)
{
    const std::string indent = GenLevelSpaces(depth);
    const char* rawName = setting.getName();
    const std::string name = rawName ? rawName : "";

    switch (setting.getType())
    {
    case libconfig::Setting::TypeInt:
        out += fmt::format("{}{} = {};\n", indent, name, setting.operator int());
        return;
    case libconfig::Setting::TypeInt64:
        out += fmt::format("{}{} = {}L;\n", indent, name, setting.operator long long());
        return;
    case libconfig::Setting::TypeFloat:
    {
        const double v = setting.operator double();
        if (std::isnan(v))
            break;
        out += fmt::format("{}{} = {};\n", indent, name, DoubleText(v));
        return;
    }
    case libconfig::Setting::TypeBoolean:
        out += fmt::format("{}{} = {};\n", indent, name, BoolToStr(setting.operator bool()));
        return;
    case libconfig::Setting::TypeString:
        out += fmt::format("{}{} = {};\n", indent, name, internal::QuoteConfigString(setting.c_str()));
        return;
    case libconfig::Setting::TypeGroup:
        out += fmt::format("{}{} =\n", indent, name);
        out += fmt::format("{}{{\n", indent);
        for (int i = 0; i < setting.getLength(); ++i)
            CfgToStr(setting[i], out, depth + 1);
        out += fmt::format("{}}};\n", indent);
        return;
    case libconfig::Setting::TypeArray:
    case libconfig::Setting::TypeList:
    {
        const std::optional<ConfigValue> value = GetValue(setting, false);
        if (!value)
            return; // an empty or non-numeric list has no text; it would be dropped on loading
        if (HoldsNaN(*value))
            break;
        if (const auto* ivec = std::get_if<std::vector<int>>(&*value))
        {
            out += fmt::format("{}{} = (", indent, name);
            for (std::size_t i = 0; i + 1 < ivec->size(); ++i)
                out += fmt::format("{}, ", (*ivec)[i]);
            out += fmt::format("{});\n", ivec->back());
        }
        else if (const auto* dvec = std::get_if<std::vector<double>>(&*value))
        {
            out += fmt::format("{}{} = (", indent, name);
            for (std::size_t i = 0; i + 1 < dvec->size(); ++i)
                out += fmt::format("{}, ", DoubleText((*dvec)[i]));
            out += fmt::format("{});\n", DoubleText(dvec->back()));
        }
        else if (const auto* m = std::get_if<Eigen::MatrixXd>(&*value))
        {
            out += fmt::format("{}{} = \n", indent, name);
            out += MatrixText(*m);
            out += ";\n";
        }
        else
        {
            LogErrorFmt("Configuration file has an unknown array type");
        }
        return;
    }
    default:
        LogErrorFmt("Configuration file has an unknown entry type");
        return;
    }

    // A value that is not a number has no configuration text; it is left out, visibly.
    LogWarningFmt("Configuration text - Key {} holds a value that is not a number and is left out", name);
    out += fmt::format("{}# {} is not a number\n", indent, name);
}

std::string ConfigAsString(const Config& config)
{
    return config.SaveConfigToString();
}

void PrintAllKeys(const Config& config)
{
    for (const ConfigPair& pair : config.GetAllKeys())
        std::cout << pair.first << '\n';
}

} // namespace talv::config
