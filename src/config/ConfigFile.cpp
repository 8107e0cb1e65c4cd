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

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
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
    return true;
}

bool Config::LoadConfigFromString(const std::string& text)
{
    m_bLoaded = false;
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
    return true;
}

bool Config::NormalizeKeys()
{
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
