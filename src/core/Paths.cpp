// Path-name functions of Files.h: the path rules every file and folder function follows.
#include "core/Files.h"
#include "core/StringUtilities.h"

#include <system_error>

namespace fs = std::filesystem;

namespace talv
{

namespace
{
// Rule 7: a name beginning with the root is absolute; any other is joined to the working folder.
fs::path Absolute(const std::string& name)
{
    // Without this check an empty name would be joined to the working folder and come back as that
    // folder.
    if (name.empty())
        throw fs::filesystem_error("Empty path has no absolute form", fs::path(),
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    const fs::path p = PathFromName(name);
    if (p.is_absolute())
        return p;
    return fs::current_path() / p;
}

// Rule 6, on a path value: every component but the last, joined again, so doubled separators collapse.
fs::path Parent(const fs::path& p)
{
    // A root has no parent to give, so "/" stays "/" and an empty path stays empty.
    if (p.empty() || (p.has_root_path() && p.relative_path().empty()))
        return p;
    // A trailing separator yields an empty last component, so "a/b/" gives "a/b", while "a//b"
    // gives "a" and a lone "a" gives an empty path.
    std::vector<fs::path> parts(p.begin(), p.end());
    fs::path parent;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i)
        parent /= parts[i];
    return parent;
}

// An empty extension stays empty, which lets ReplaceExtension drop an extension; "csv" and ".csv"
// both give ".csv".
std::string DottedExtension(const std::string& extension)
{
    if (extension.empty() || extension.front() == '.')
        return extension;
    return "." + extension;
}
} // namespace

fs::path PathFromName(const std::string& name)
{
#ifdef _WIN32
    return fs::path(widen_str(name));
#else
    return fs::path(name);
#endif
}

std::string ReplaceSlashes(std::string name)
{
    for (char& c : name)
    {
        if (c == '\\')
            c = '/';
    }
    return name;
}

// The part of the path that exists has its links resolved and the rest is only tidied as text, so
// the file need not exist.
std::string NormalizePath(const std::string& name)
{
    return narrow_str(fs::weakly_canonical(PathFromName(name)));
}

fs::path ResolvedFile(const std::string& name)
{
    if (name.empty())
        return fs::path();
    std::error_code ec;
    fs::path p = fs::absolute(PathFromName(name), ec);
    if (ec)
        return PathFromName(name);
    // A name that ends in a folder ("." or "..") stands for that folder itself.
    if (const fs::path last = p.filename(); last == "." || last == ".." || last.empty())
    {
        const fs::path folder = fs::weakly_canonical(p, ec);
        return ec ? p.lexically_normal() : folder;
    }
    // The bound ends a loop of links, such as a to b and back to a, which would otherwise never
    // break out.
    for (int step = 0; step < 40; ++step)
    {
        // The folders first, so that a relative link is taken from the folder it really lies in.
        const fs::path folder = fs::weakly_canonical(p.parent_path(), ec);
        if (!ec)
            p = folder / p.filename();
        ec.clear();
        // symlink_status looks at the link itself, so a link whose target does not exist yet is
        // still followed.
        if (!fs::is_symlink(fs::symlink_status(p, ec)))
            break;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec)
            break;
        // With /d/cur linking to "v2/f" this gives /d/v2/f, whose folder is resolved in turn by
        // the next step.
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    return p.lexically_normal();
}

bool SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    const fs::path pa = ResolvedFile(a);
    const fs::path pb = ResolvedFile(b);
    if (pa == pb)
        return true;
    std::error_code ec;
    // Paths that differ can still be one file, for instance through hard links. Both must exist to
    // be compared, and an error counts as different.
    return fs::exists(pa, ec) && fs::exists(pb, ec) && fs::equivalent(pa, pb, ec);
}

// A bare "f.txt" gives the working folder, where ParentPath gives an empty string. An empty name
// throws from Absolute.
std::string ContainingFolder(const std::string& name)
{
    return narrow_str(Parent(Absolute(name)));
}

std::string FullPathName(const std::string& name)
{
    if (name.empty())
        return name;
    std::error_code ec;
    const fs::path canonical = fs::canonical(PathFromName(name), ec);
    // A file that does not exist has no canonical form; its name comes back untouched, backslashes
    // included.
    if (ec)
        return name;
    return ReplaceSlashes(narrow_str(canonical));
}

std::string HtmlifyFilename(const std::string& name)
{
    // The slashes are replaced here too because FullPathName returns the name of a missing file as
    // given.
    const std::string full = ReplaceSlashes(FullPathName(name));
    std::string out;
    out.reserve(full.size());
    for (char c : full)
    {
        if (c == ' ')
            out += "%20";
        else
            out.push_back(c);
    }
    return out;
}

// Unlike SameFile this never resolves links or "..", so "a/../b" and "b" differ, while "a//b" and
// "a/b" match. An empty name throws.
bool SameFilenames(const std::string& a, const std::string& b)
{
    return Absolute(a) == Absolute(b);
}

// An empty file gives 0; -1 stands for a missing file, a folder or a size that cannot be read.
std::int64_t GetFileSize(std::string name)
{
    std::error_code ec;
    const fs::path p = PathFromName(name);
    if (!fs::is_regular_file(p, ec) || ec)
        return -1;
    const std::uintmax_t size = fs::file_size(p, ec);
    if (ec)
        return -1;
    return static_cast<std::int64_t>(size);
}

bool IsFolder(const std::string& name)
{
    if (name.empty())
        return false;
    // A missing name gives false, but this overload throws when the system refuses the query, as
    // FileExists does.
    return fs::is_directory(PathFromName(name));
}

bool FileExists(const std::string& name)
{
    if (name.empty())
        return false;
    return fs::exists(PathFromName(name));
}

// An absolute `file` replaces the folder: "/data" with "x" gives "/data/x", with "/x" just "/x".
std::string AppendFileToFolder(const std::string& folder, const std::string& file)
{
    return narrow_str(PathFromName(folder) / PathFromName(file));
}

std::string GetExtension(std::string name, bool dropDot)
{
    std::string ext = narrow_str(PathFromName(name).extension());
    // A name ending in a bare dot counts as having no extension.
    if (ext == ".")
        return {};
    if (dropDot && !ext.empty())
        ext.erase(0, 1);
    return ext;
}

bool IsHdf5FileName(const std::string& name)
{
    const std::string ext = GetExtension(name);
    return CaseInsStringCompare(ext, ".h5") || CaseInsStringCompare(ext, ".hdf5");
}

std::string ParentPath(const std::string& name)
{
    return narrow_str(Parent(PathFromName(name)));
}

// Just the last extension goes: "a/b.tar.gz" becomes "a/b.tar".
std::string RemoveExtension(const std::string& name)
{
    const fs::path p = PathFromName(name);
    return narrow_str(Parent(p) / p.stem());
}

std::string ReplaceExtension(const std::string& name, const std::string& extension)
{
    return RemoveExtension(name) + DottedExtension(extension);
}

std::string AddExtensionIfMissing(std::string name, std::string extension)
{
    if (!GetExtension(name).empty() || extension.empty())
        return name;
    // Going through RemoveExtension drops a bare final dot, so "run." with "csv" becomes
    // "run.csv", not "run..csv".
    return RemoveExtension(name) + DottedExtension(extension);
}

} // namespace talv
