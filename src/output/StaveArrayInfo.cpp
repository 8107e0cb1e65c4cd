#include "output/StaveArrayInfo.h"

#include "platform/Arrays.h"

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
        if (const auto* p = dynamic_cast<const ArrayUser<ProjectorArray>*>(&array))
            spacing = p->ElemHorSpacing();
        else if (const auto* r = dynamic_cast<const ArrayUser<ReceiverArray>*>(&array))
            spacing = r->ElemHorSpacing();
        else
            bUser = false;
        if (bUser)
        {
            info.m_Kind = SStaveArrayInfo::eKindUser;
            info.m_NumHor = info.m_NumElem;
            info.m_NumVer = 1;
            info.m_HorSpacing = spacing;
        }
    }
    else if (info.m_Model == "Single")
    {
        info.m_Kind = SStaveArrayInfo::eKindSingle;
        info.m_NumHor = 1;
        info.m_NumVer = 1;
    }
    return info;
}

} // namespace talv
