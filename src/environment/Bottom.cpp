/*
 * Keeps a fixed table of sediment types and the state of the one currently chosen, as the shared
 * base for sea-floor models. The constructor turns the table into m_Params, and SetBottomType
 * copies the chosen row into m_Current as plain numbers, which Density and SedimentSpeed then read
 * by eParam position. A derived kind supplies the reflection magnitude and phase and can react to
 * a new type through SetBottomTypeExtra, which runs after the new row is in place. Refused
 * frequencies or types leave the previous setting as it was.
 */
#include "environment/Bottom.h"

#include "core/Logger.h"
#include "core/StringUtilities.h"
#include "environment/BoundaryCommon.h"

#include <cmath>

namespace talv
{

namespace
{

// Literal form of a table row, with a plain character pointer so that the table can be constexpr;
// MakeRow converts it to the named form.
struct SRow
{
    const char* name;
    // Ordered as Bottom::eParam. MakeRow, Numbers and eParam must all keep this order, or values
    // land under the wrong name.
    std::array<double, Bottom::kNumParams> v;
};

// Sediment table: name, the six TR 9407 numbers, then the ten small-slope numbers (0 where the
// small-slope model does not accept the type).
// clang-format off
constexpr SRow kSedimentTable[Bottom::kNumBottomTypes] = {
    {"Rough Rock",         {2.5,   2.5,    0.01374, 0.002, 3.25, 2.0693e-09, 0.0001,    2.75, 2.5,   2.3,    1.3,   0.00174, 0.085, 3.0, 0.0002,    1.0}},
    {"Rock",               {2.5,   2.5,    0.01374, 0.002, 3.25, 1.862e-10,  0.00025,   3.0,  2.5,   2.3,    1.31,  0.00174, 0.085, 3.0, 6e-05,     1.0}},
    {"Cobble",             {2.5,   1.8,    0.01374, 0.002, 3.25, 1.6e-10,    0.00025,   3.0,  2.5,   1.8,    1.01,  0.01374, 0.1,   3.0, 0.00152,   1.0}},
    {"Sandy Gravel",       {2.492, 1.337,  0.01705, 0.002, 3.25, 1.2937e-10, 0.00018,   3.0,  2.492, 1.337,  0.156, 0.01705, 0.2,   3.0, 0.000377,  1.0}},
    {"Very Coarse Sand",   {2.401, 1.3067, 0.01667, 0.002, 3.25, 1.0573e-10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Muddy Sandy Gravel", {2.314, 1.2778, 0.0163,  0.002, 3.25, 8.602e-11,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Coarse Sand",        {2.231, 1.2503, 0.01638, 0.002, 3.25, 6.957e-11,  0.00022,   3.25, 2.231, 1.2503, 0.134, 0.01638, 0.075, 3.0, 0.000362,  1.0}},
    {"Gravelly Muddy Sand",{2.151, 1.2241, 0.01645, 0.002, 3.25, 5.587e-11,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Medium Sand",        {1.845, 1.1782, 0.01624, 0.002, 3.25, 4.446e-11,  0.0001406, 3.25, 1.845, 1.1782, 0.002, 0.01624, 1.0,   3.0, 0.000359,  1.0}},
    {"Muddy Gravel",       {1.615, 1.1396, 0.0161,  0.002, 3.25, 3.498e-11,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Fine Sand",          {1.451, 1.1072, 0.01602, 0.002, 3.25, 2.715e-11,  8.6e-05,   3.25, 1.451, 1.1072, 0.002, 0.01602, 1.0,   3.0, 0.000359,  1.0}},
    {"Muddy Sand",         {1.339, 1.08,   0.01727, 0.002, 3.25, 2.07e-11,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Very Fine Sand",     {1.268, 1.0568, 0.01875, 0.002, 3.25, 1.544e-11,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Clayey Sand",        {1.224, 1.0364, 0.02019, 0.002, 3.25, 1.119e-11,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Coarse Silt",        {1.195, 1.0178, 0.02158, 0.002, 3.25, 7.81e-12,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Sandy Silt",         {1.169, 0.9999, 0.01261, 0.002, 3.25, 5.18e-12,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Medium Silt",        {1.149, 0.9885, 0.00676, 0.001, 3.25, 5.18e-12,   1.64e-05,  3.25, 1.149, 0.9873, 0.002, 0.00386, 1.0,   3.0, 4.269e-05, 1.0}},
    {"Sandy Mud",          {1.149, 0.9873, 0.00386, 0.001, 3.25, 5.18e-12,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Fine Silt",          {1.148, 0.9861, 0.00306, 0.001, 3.25, 5.18e-12,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Sandy Clay",         {1.147, 0.9849, 0.00242, 0.001, 3.25, 5.18e-12,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Very Fine Silt",     {1.147, 0.9837, 0.00194, 0.001, 3.25, 5.18e-12,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Silty Clay",         {1.146, 0.9824, 0.00163, 0.001, 3.25, 5.18e-12,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"Clay",               {1.145, 0.98,   0.00148, 0.001, 3.25, 5.18e-12,   0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
};
// clang-format on

Bottom::SBottomParams9407 MakeRow(const SRow& row)
{
    // Traced for Fine Sand: v[1] = 1.1072 becomes soundSpeedRatio, Numbers puts it back at
    // position 1, and SedimentSpeed reads it there through eParSoundSpeedRatio, giving 1660.8 m/s.
    Bottom::SBottomParams9407 p;
    p.name = row.name;
    p.density = row.v[0];
    p.soundSpeedRatio = row.v[1];
    p.lossParameter = row.v[2];
    p.volumeParameter = row.v[3];
    p.spectralExponent = row.v[4];
    p.spectralStrength = row.v[5];
    p.ssaSpectralStrength = row.v[6];
    p.ssaSpectralExponent = row.v[7];
    p.ssaDensity = row.v[8];
    p.ssaCompSpeedRatio = row.v[9];
    p.ssaShearSpeedRatio = row.v[10];
    p.ssaCompLoss = row.v[11];
    p.ssaShearLoss = row.v[12];
    p.ssaVolumeExponent = row.v[13];
    p.ssaVolumeStrength = row.v[14];
    p.ssaVolumeRatio = row.v[15];
    return p;
}

} // namespace

std::array<double, Bottom::kNumParams> Bottom::SBottomParams9407::Numbers() const
{
    // The inverse of MakeRow. A field added or moved here needs the same change in MakeRow and
    // eParam, because m_Current is indexed by eParam.
    return {density,          soundSpeedRatio,   lossParameter,       volumeParameter,
            spectralExponent, spectralStrength,  ssaSpectralStrength, ssaSpectralExponent,
            ssaDensity,       ssaCompSpeedRatio, ssaShearSpeedRatio,  ssaCompLoss,
            ssaShearLoss,     ssaVolumeExponent, ssaVolumeStrength,   ssaVolumeRatio};
}

Bottom::Bottom()
{
    // The table has to be filled before a type is chosen, since SetBottomType refuses an index
    // beyond m_Params.
    Init9407BottomParams();
    m_Freqs = {10000.0};
    m_NumFreqs = 1;
    // Only the base hook is reachable while the base is being built.
    Bottom::SetBottomType(eFineSand);
}

Bottom::~Bottom() = default;

void Bottom::Init9407BottomParams()
{
    // One entry per enum value, at the position of that value, so that an eBottomType can index
    // m_Params directly.
    m_Params.resize(kNumBottomTypes);
    for (std::size_t i = 0; i < kNumBottomTypes; ++i)
    {
        m_Params[i] = MakeRow(kSedimentTable[i]);
    }
}

bool Bottom::SetFreq(double freq)
{
    // Goes through the virtual list form, so a kind that overrides only that one handles single
    // frequencies as well.
    return SetFreq(std::vector<double>{freq});
}

bool Bottom::SetFreq(const std::vector<double>& freqs)
{
    // The check comes before the assignment, so a refused list leaves the earlier frequencies in
    // force.
    if (!boundary::CheckPositiveFrequencies(freqs, "Bottom"))
    {
        return false;
    }
    m_Freqs = freqs;
    // Kept in step with m_Freqs; whatever replaces the list must update the count too.
    m_NumFreqs = m_Freqs.size();
    return true;
}

const std::vector<double>& Bottom::Freq() const
{
    return m_Freqs;
}

bool Bottom::SetBottomType(eBottomType type)
{
    // The unsigned cast lets one upper bound catch negative values as well: -1 becomes 4294967295
    // and is refused.
    const auto index = static_cast<std::uint32_t>(type);
    if (index >= kNumBottomTypes || index >= m_Params.size())
    {
        LogErrorFmt("Bottom - Bottom type outside of permissible values: {}",
                    static_cast<std::int32_t>(type));
        return false;
    }
    m_BottomType = type;
    // Type and numbers are both set before the hook is called, so an override already sees the new
    // sediment. The hook's result becomes the result of this call.
    m_Current = m_Params[index].Numbers();
    return SetBottomTypeExtra(type);
}

bool Bottom::SetBottomType(const std::string& name)
{
    // The first name that matches without regard to case wins, and its row position is the enum
    // value. The enum form then does the actual change, so both forms share its checks and hook.
    for (std::size_t i = 0; i < m_Params.size(); ++i)
    {
        if (CaseInsStringCompare(name, m_Params[i].name))
        {
            return SetBottomType(static_cast<eBottomType>(i));
        }
    }
    LogErrorFmt("Bottom - Type {} does not exist", Quoted(name));
    return false;
}

bool Bottom::BottomNames(std::vector<std::string>& names) const
{
    // Names come out in table order, so the position of a name equals its eBottomType value;
    // anything already in the list is dropped.
    names.clear();
    for (const auto& row : m_Params)
    {
        names.push_back(row.name);
    }
    return true;
}

bool Bottom::Init()
{
    // The base has nothing to compute; a kind that needs preparation overrides this.
    m_bInit = true;
    return true;
}

std::complex<double> Bottom::Reflection(std::uint32_t freqIndex, const Angle& grazing) const
{
    double magnitude = 0.0;
    double phase = 0.0;
    // The derived kind supplies the polar form, which is converted here to real and imaginary
    // parts; magnitude 0.5 with a phase of pi gives about -0.5.
    Reflection(static_cast<std::uint64_t>(freqIndex), grazing, magnitude, phase);
    return {magnitude * std::cos(phase), magnitude * std::sin(phase)};
}

double Bottom::ScatterStrength(std::uint64_t, const Angle&, const Angle&, const HorAngle&) const
{
    // The default ignores frequency and angles; a linear strength of 1 equals 0 dB.
    return 1.0;
}

double Bottom::Density() const
{
    // A ratio to the density of water, not a value in kg/m^3.
    return m_Current[eParDensity];
}

double Bottom::SedimentSpeed() const
{
    // A ratio below 1 gives a sediment slower than water: Clay with 0.98 yields 1470 m/s.
    return 1500.0 * m_Current[eParSoundSpeedRatio];
}

Bottom::SBottomParams9407 Bottom::Params() const
{
    // Returns a copy of the full table row, including the name that m_Current does not hold.
    return m_Params[static_cast<std::size_t>(m_BottomType)];
}

bool Bottom::SetBottomTypeExtra(eBottomType)
{
    // Success by default, so choosing a type works for kinds that have nothing to update.
    return true;
}

} // namespace talv
