#pragma once
// Opening a data file that a configuration key names (a ping-time file, a noise record, an element
// list, ...): every reason the file is not read is said once, with the file's name and the key.

#include "core/Files.h"
#include "core/KeyNote.h"

#include <string>

namespace talv
{

/// OpenInputFile for a data file named by a key, saying every reason the file is not read, each followed
/// by the key (`expected.m_Key`, when given): a folder as OpenInputFile says it; a pipe or a device as
/// "Input file - {name} is not a regular file (a pipe or a device is not read)"; a name that does not
/// open as "{refusal}: {the system's reason}" (`refusal` is the reader's own words naming the file); an
/// empty file as "{part} - {name} is empty, not {kind}". The stream is left closed after any of them, so
/// the caller tests whether it opened and says nothing more.
ReadStream OpenDataFile(const std::string& name, const SInputFile& expected, const std::string& refusal,
                        std::ios::openmode mode = std::ios::in);

} // namespace talv
