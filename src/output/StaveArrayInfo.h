#pragma once
// What the stave files state about a transducer array: its kind name and counts, and by kind the
// linear grid's counts and spacings or the user array's nominal spacing.

#include <cstdint>
#include <string>

namespace talv
{

class TransducerArray;

struct SStaveArrayInfo
{
    enum eKind
    {
        eKindOther,
        eKindSingle,
        eKindLinear,
        eKindUser,
    };
    std::string m_Model; ///< the array's Name()
    eKind m_Kind = eKindOther;
    std::uint64_t m_NumElem = 0;
    std::uint64_t m_NumHor = 0; ///< Linear: horizontal count; User: element count; Single: 1
    std::uint64_t m_NumVer = 0; ///< Linear: vertical count; User and Single: 1
    double m_HorSpacing = 0.0;  ///< Linear: element spacing; User: nominal spacing
    double m_VerSpacing = 0.0;  ///< Linear only
    double m_Frequency = 0.0;   ///< first element's, Hz
    double m_Bandwidth = 0.0;   ///< first element's, Hz
    double m_Width = 0.0;       ///< first element's, m
    double m_Height = 0.0;      ///< first element's, m
};

/// The description of an array. The kind is taken from the exact (case-sensitive) kind name.
SStaveArrayInfo DescribeStaveArray(const TransducerArray& array);

/// The members of an array's JSON object, one per line at an indent of six blanks: "model",
/// "nelem", by kind the grid counts and spacings, "frequency" and "bandwidth" when asked for, then
/// "width" and "height" (the last member, without a comma).
void AppendArrayJsonMembers(std::string& out, const TransducerArray& array, bool withFrequencies);

} // namespace talv
