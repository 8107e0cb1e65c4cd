/*
 * Base-class behaviour shared by stave writers: it keeps the output name together with its last
 * path component, and derived writers supply the writing, since the default parameterised
 * WritePing only reports success.
 */
#include "output/StaveWriter.h"

#include "core/Files.h"

namespace talv
{

StaveWriter::StaveWriter(const std::string& fileName)
{
    SetFilename(fileName);
}

void StaveWriter::SetFilename(const std::string& fileName)
{
    m_Filename = fileName;
    m_FilenamePart = fileName.empty() ? std::string() : PathFromName(fileName).filename().string();
}

bool StaveWriter::Init(const std::string& fileName)
{
    SetFilename(fileName);
    return Init();
}

bool StaveWriter::WritePing(const Staves&, const StaveParams&, const Time&)
{
    return true;
}

} // namespace talv
