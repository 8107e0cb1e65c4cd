/*
 * Names the target at construction and puts the default back when given an empty name.
 */
#include "targets/TargetGeneric.h"

namespace talv::targets
{

TargetGeneric::TargetGeneric()
{
    m_Name = "Generic";
}

TargetGeneric::~TargetGeneric() = default;

void TargetGeneric::SetName(const std::string& name)
{
    m_Name = name.empty() ? "Generic" : name;
}

} // namespace talv::targets
