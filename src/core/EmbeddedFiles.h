#pragma once
// The read-only store of files compiled into the program (logo images and fonts). The table is
// generated at build time from the files under resources/embedded (cmake/EmbedResources.cmake);
// names are relative with "/" separators, as in "resources/Roboto-Bold.ttf".

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace talv::embedded
{

struct SEmbeddedFile
{
    const char* m_Name;
    const unsigned char* m_pBegin;
    const unsigned char* m_pEnd;
};

/// Every compiled-in file, sorted by name.
std::span<const SEmbeddedFile> Files();

/// A name as the store compares it: leading and trailing "/" removed, runs of "/" made one.
std::string NormalizeName(std::string_view name);

/// True when `name` is a file of `files` or one of their folders ("logos", "resources").
bool Exists(std::span<const SEmbeddedFile> files, std::string_view name);

/// The bytes of the file `name`. A folder or an unknown name raises std::system_error of the
/// kind no such file or directory, whose message holds the name.
std::span<const unsigned char> Open(std::span<const SEmbeddedFile> files, std::string_view name);

} // namespace talv::embedded
