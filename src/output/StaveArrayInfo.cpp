/*
 * Reduces a transducer array to a plain description and writes that description as JSON members.
 * The kind is settled by the array's name and, for linear and user arrays, by a cast that must
 * agree with it; otherwise it stays eKindOther with only the common values filled. The JSON
 * members are then chosen from the kind alone, so they never need the concrete array type.
 */
#include "output/StaveArrayInfo.h"

#include "output/JsonText.h"
#include "platform/Arrays.h"

#include <fmt/format.h>

namespace talv
{

SStaveArrayInfo DescribeStaveArray(const TransducerArray& array)
{
    SStaveArrayInfo info;
    info.m_Model = array.Name();
    info.m_NumElem = array.NumElem();
    info.m_Frequency = array.Frequency();
    info.m_Bandwidth = array.Bandwidth();
    info.m_Width = array.Width().m();
    info.m_Height = array.Height().m();
    if (info.m_Model == "Linear")
    {
        // An array that is named "Linear" but is of another type keeps eKindOther and zero grid
        // counts.
        if (const auto* linear = dynamic_cast<const ArrayLinear*>(&array))
        {
            info.m_Kind = SStaveArrayInfo::eKindLinear;
            info.m_NumHor = linear->NumElemHor();
            info.m_NumVer = linear->NumElemVer();
            info.m_HorSpacing = linear->ElemHorSpacing();
            info.m_VerSpacing = linear->ElemVerSpacing();
        }
    }
    else if (info.m_Model == "User")
    {
        double spacing = 0.0;
        bool bUser = true;
        // The projector and receiver forms of ArrayUser are distinct types, so one cast cannot
        // cover both and each is tried in turn.
        if (const auto* p = dynamic_cast<const ArrayUser<ProjectorArray>*>(&array))
            spacing = p->ElemHorSpacing();
        else if (const auto* r = dynamic_cast<const ArrayUser<ReceiverArray>*>(&array))
            spacing = r->ElemHorSpacing();
        else
            bUser = false;
        if (bUser)
        {
            info.m_Kind = SStaveArrayInfo::eKindUser;
            // A user array is described as a single row: 12 elements give 12 by 1, whatever their
            // real layout.
            info.m_NumHor = info.m_NumElem;
            info.m_NumVer = 1;
            info.m_HorSpacing = spacing;
        }
    }
    else if (info.m_Model == "Single")
    {
        // No cast is needed, as nothing is read from the concrete type; both spacings stay 0.
        info.m_Kind = SStaveArrayInfo::eKindSingle;
        info.m_NumHor = 1;
        info.m_NumVer = 1;
    }
    return info;
}

namespace
{

// The value goes in as it stands, so text has to pass through JsonString first to be quoted.
void ArrayMember(std::string& out, const char* key, const std::string& value, bool comma = true)
{
    out += fmt::format("      \"{}\": {}{}\n", key, value, comma ? "," : "");
}

} // namespace

// Only appends: the caller writes the braces around these members.
void AppendArrayJsonMembers(std::string& out, const TransducerArray& array, bool withFrequencies)
{
    const SStaveArrayInfo info = DescribeStaveArray(array);
    ArrayMember(out, "model", JsonString(info.m_Model));
    ArrayMember(out, "nelem", fmt::format("{}", info.m_NumElem));
    if (info.m_Kind == SStaveArrayInfo::eKindLinear)
    {
        ArrayMember(out, "nelem_hor", fmt::format("{}", info.m_NumHor));
        ArrayMember(out, "nelem_ver", fmt::format("{}", info.m_NumVer));
        ArrayMember(out, "hor_spacing", JsonShortest(info.m_HorSpacing));
        // With one row there is no vertical distance to state, so a 32 by 1 grid has no
        // "ver_spacing" and a 32 by 2 grid has.
        if (info.m_NumVer >= 2)
            ArrayMember(out, "ver_spacing", JsonShortest(info.m_VerSpacing));
    }
    else if (info.m_Kind == SStaveArrayInfo::eKindUser)
    {
        ArrayMember(out, "nelem_hor", fmt::format("{}", info.m_NumElem));
        ArrayMember(out, "nelem_ver", "1");
    }
    if (withFrequencies)
    {
        ArrayMember(out, "frequency", JsonShortest(info.m_Frequency));
        ArrayMember(out, "bandwidth", JsonShortest(info.m_Bandwidth));
    }
    ArrayMember(out, "width", JsonShortest(info.m_Width));
    ArrayMember(out, "height", JsonShortest(info.m_Height), false);
}

} // namespace talv
