/*
 * Checks the file name and path helpers against exact expected results. The first tests mostly
 * work on plain text, so their paths need not exist. Later ones create files, folders and links in
 * a temporary folder, because there the answer depends on what the disk holds. Expected full paths
 * are built from the canonical form of that folder, since its own path may run through a link.
 */
#include "core/Files.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace talv;
namespace fs = std::filesystem;

// The extension starts at the last dot of the last path component, unless that dot is the
// component's first character: ".profile" has none, while "..x" has ".x". A dot at the very end
// gives an empty result, where std::filesystem would give ".".
TEST(Paths, GetExtension)
{
    const struct
    {
        const char* name;
        const char* ext;
        const char* extNoDot;
    } cases[] = {
        {"archive.tar.gz", ".gz", "gz"},
        {"name.", "", ""},
        {".profile", "", ""},
        {"dir.d/file", "", ""},
        {"dir/", "", ""},
        {"a.b.c", ".c", "c"},
        {"..x", ".x", "x"},
        {"run.cfg", ".cfg", "cfg"},
        {"..", "", ""},
        {".a", "", ""},
        {"", "", ""},
        {"/abs/x.H5", ".H5", "H5"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GetExtension(c.name), c.ext) << c.name;
        EXPECT_EQ(GetExtension(c.name, true), c.extNoDot) << c.name;
    }
}

TEST(Paths, AnHdf5FileIsNamedByItsExtensionInAnyCase)
{
    for (const char* name : {"a.h5", "dir/a.H5", "a.hdf5", "/x/y.HdF5", "out.txt.h5"})
        EXPECT_TRUE(IsHdf5FileName(name)) << name;
    // "h5" has no dot, ".h5" is a dot name without an extension, and in "dir.h5/a" the dot belongs
    // to the folder.
    for (const char* name : {"a.h5.txt", "h5", ".h5", "a.h55", "a.hdf", "dir.h5/a", "a.", ""})
        EXPECT_FALSE(IsHdf5FileName(name)) << name;
}

TEST(Paths, RemoveAndReplaceExtension)
{
    EXPECT_EQ(RemoveExtension("dir/run.cfg"), "dir/run");
    EXPECT_EQ(RemoveExtension("run"), "run");
    // The doubled slash comes back single, so the result is not simply the input with its end cut
    // off.
    EXPECT_EQ(RemoveExtension("a//b.txt"), "a/b");
    EXPECT_EQ(RemoveExtension("b.txt"), "b");
    EXPECT_EQ(RemoveExtension("/b.txt"), "/b");
    EXPECT_EQ(RemoveExtension("name."), "name");
    EXPECT_EQ(RemoveExtension("x/archive.tar.gz"), "x/archive.tar");

    // The new extension may come with or without its dot; an empty one removes the old extension
    // and leaves no dot behind.
    EXPECT_EQ(ReplaceExtension("run.cfg", "txt"), "run.txt");
    EXPECT_EQ(ReplaceExtension("run.cfg", ".txt"), "run.txt");
    EXPECT_EQ(ReplaceExtension("run.cfg", ""), "run");
    EXPECT_EQ(ReplaceExtension("out/run", "h5"), "out/run.h5");

    EXPECT_EQ(AddExtensionIfMissing("out", "h5"), "out.h5");
    // A trailing dot counts as a missing extension and is not doubled, whereas "out.txt" below
    // keeps the extension it has.
    EXPECT_EQ(AddExtensionIfMissing("out.", ".h5"), "out.h5");
    EXPECT_EQ(AddExtensionIfMissing("out.txt", ".h5"), "out.txt");
    EXPECT_EQ(AddExtensionIfMissing("out", ""), "out");
}

TEST(Paths, JoinAndParent)
{
    EXPECT_EQ(AppendFileToFolder("a/", "b"), "a/b");
    EXPECT_EQ(AppendFileToFolder("", "b"), "b");
    // An absolute second part replaces the folder, and an empty one leaves a trailing slash, both
    // as with the / operator of std::filesystem::path.
    EXPECT_EQ(AppendFileToFolder("a", "/b"), "/b");
    EXPECT_EQ(AppendFileToFolder("a", ""), "a/");
    EXPECT_EQ(AppendFileToFolder("a", "b/c"), "a/b/c");

    // A trailing slash ends in an empty last component, so the parent of "a/b/" is "a/b" and not
    // "a". The root is its own parent.
    const struct
    {
        const char* name;
        const char* parent;
    } cases[] = {
        {"a//b/c.txt", "a/b"}, {"/x", "/"}, {"a/b/", "a/b"}, {"a", ""}, {"", ""}, {"/", "/"}, {"/a//b", "/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParentPath(c.name), c.parent) << c.name;
}

TEST(Paths, SlashesAndHtml)
{
    EXPECT_EQ(ReplaceSlashes("a\\b\\c.txt"), "a/b/c.txt");
    talv::test::TempFolder tmp;
    const std::string file = tmp.Write("my run.log", "x");
    // An existing file is given by its full path, with the blank as %20; the missing one below
    // stays relative.
    EXPECT_EQ(HtmlifyFilename(file), fs::canonical(tmp.path()).string() + "/my%20run.log");
    EXPECT_EQ(HtmlifyFilename("no such.txt"), "no%20such.txt");
}

TEST(Paths, FullPathName)
{
    // A name that is not on disk comes back unchanged, even its backslash.
    EXPECT_EQ(FullPathName("no/such\\file.txt"), "no/such\\file.txt");
    EXPECT_EQ(FullPathName(""), "");
    talv::test::TempFolder tmp;
    tmp.Write("f.txt", "x");
    // From here on relative names, including the "sub" created below, are taken from the temporary
    // folder.
    talv::test::ScopedWorkingFolder cwd(tmp.path());
    const std::string canonical = fs::canonical(tmp.path()).string();
    EXPECT_EQ(FullPathName("f.txt"), canonical + "/f.txt");
    fs::create_directory("sub");
    EXPECT_EQ(FullPathName("./sub/../f.txt"), canonical + "/f.txt");
    // Unlike FullPathName, this makes a missing path absolute too, folding "sub/.." and ".".
    EXPECT_EQ(NormalizePath("sub/../missing/./x"), canonical + "/missing/x");
    EXPECT_EQ(ContainingFolder("a/b.txt"), fs::current_path().string() + "/a");
    EXPECT_THROW(ContainingFolder(""), fs::filesystem_error);
}

TEST(Paths, SameFilenames)
{
    // Names are compared as text once made absolute: doubled slashes do not matter, but "." and
    // letter case do.
    EXPECT_TRUE(SameFilenames("x//y", "x/y"));
    EXPECT_FALSE(SameFilenames("x/./y", "x/y"));
    EXPECT_FALSE(SameFilenames("x/Y", "x/y"));
    EXPECT_TRUE(SameFilenames("rel", (fs::current_path() / "rel").string()));
    EXPECT_THROW(SameFilenames("", "x"), fs::filesystem_error);
}

TEST(Paths, ExistenceAndSize)
{
    talv::test::TempFolder tmp;
    const std::string file = tmp.Write("data.bin", std::string(1234, 'z'));
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(tmp.str()));
    EXPECT_FALSE(FileExists(""));
    EXPECT_FALSE(FileExists(tmp / "missing"));
    // A path below a regular file must give false, not an exception.
    EXPECT_FALSE(FileExists(file + "/below-a-file"));
    EXPECT_TRUE(IsFolder(tmp.str()));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_FALSE(IsFolder(tmp / "missing"));
    EXPECT_EQ(GetFileSize(file), 1234);
    EXPECT_EQ(GetFileSize(tmp.str()), -1);
    EXPECT_EQ(GetFileSize(tmp / "missing"), -1);

    // A dangling link does not exist.
    fs::create_symlink(tmp / "nowhere", tmp / "dangling");
    // The link has its own entry in the folder; the answer comes from its target, which was never
    // made.
    EXPECT_FALSE(FileExists(tmp / "dangling"));
}

TEST(Paths, SameFileComparesResolvedPathsNotSpellings)
{
    const talv::test::TempFolder tmp;
    const fs::path run = tmp.path() / "run.cfg";
    // The stream is a temporary, closed at the end of this statement, so the file exists before
    // links to it are made.
    std::ofstream(run) << "x = 1;\n";
    fs::create_directory(tmp.path() / "sub");
    fs::create_symlink(run, tmp.path() / "link.cfg");
    fs::create_hard_link(run, tmp.path() / "hard.cfg");
    const std::string r = run.string();
    EXPECT_TRUE(SameFile(r, (tmp.path() / "sub" / ".." / "run.cfg").string()));
    // The folder "missing" does not exist, so the system could not walk through it; ".." has to be
    // folded for this to hold.
    EXPECT_TRUE(SameFile(r, (tmp.path() / "missing" / ".." / "run.cfg").string()));
    EXPECT_TRUE(SameFile(r, (tmp.path() / "link.cfg").string()));
    // Neither hard link name leads to the other, so resolved paths alone would differ; this needs
    // the identity of the file itself.
    EXPECT_TRUE(SameFile(r, (tmp.path() / "hard.cfg").string()));
    EXPECT_TRUE(SameFile((tmp.path() / "new.h5").string(), (tmp.path() / "." / "new.h5").string()));
    EXPECT_FALSE(SameFile(r, (tmp.path() / "sub" / "run.cfg").string()));
    EXPECT_FALSE(SameFile(r, ""));
    // An empty name stands for no file, so it does not even equal itself.
    EXPECT_FALSE(SameFile("", ""));
}

// A link whose file does not exist yet, or a chain of two, stands for the file it will make; a relative
// link is taken from the folder it lies in; a loop of links ends.
TEST(Paths, ALinkToAFileNotYetMadeIsThatFile)
{
    const talv::test::TempFolder tmp;
    fs::create_directory(tmp.path() / "sub");
    fs::create_symlink("image.h5", tmp.path() / "link.h5");
    fs::create_symlink("sub/middle.h5", tmp.path() / "chain.h5");
    // Taken from sub, this leads back up, so chain.h5 goes through sub/middle.h5 to image.h5
    // beside sub, not inside it.
    fs::create_symlink("../image.h5", tmp.path() / "sub" / "middle.h5");
    fs::create_symlink("loop-b", tmp.path() / "loop-a");
    fs::create_symlink("loop-a", tmp.path() / "loop-b");
    // The image is never created, and fs::canonical throws for a missing path, so it is applied to
    // the folder alone.
    const fs::path image = fs::canonical(tmp.path()) / "image.h5";
    EXPECT_EQ(ResolvedFile((tmp.path() / "link.h5").string()), image);
    EXPECT_EQ(ResolvedFile((tmp.path() / "chain.h5").string()), image);
    EXPECT_TRUE(SameFile((tmp.path() / "link.h5").string(), image.string()));
    EXPECT_TRUE(SameFile((tmp.path() / "chain.h5").string(), (tmp.path() / "link.h5").string()));
    EXPECT_FALSE(SameFile((tmp.path() / "chain.h5").string(), (tmp.path() / "sub" / "image.h5").string()));
    // For a loop the test asks that the call returns with some path, not which one.
    EXPECT_FALSE(ResolvedFile((tmp.path() / "loop-a").string()).empty());
    EXPECT_EQ(ResolvedFile(tmp.str()), fs::canonical(tmp.path()));
    EXPECT_EQ(ResolvedFile((tmp.path() / ".").string()), fs::canonical(tmp.path()));
}
