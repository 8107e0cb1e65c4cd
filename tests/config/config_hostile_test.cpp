// Configuration files that would change a value silently or make the reader run away: integer
// literals beyond their width, 64-bit settings, includes of devices, pipes given as files, lines and
// texts too long for the parser, and HDF5 "/config_file" datasets that declare more than the file
// holds.

#include "config/Config.h"
#include "output/Hdf5Writer.h"
#include "support/FifoGuard.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

using talv::config::Config;
using talv::test::FifoGuard;
using talv::test::LogCapture;
using talv::test::TempFolder;
constexpr auto kWarning = talv::eLogType::Warning;

TEST(ConfigIntegers, LiteralsBeyondTheirWidthAreRefusedWithTheLine)
{
    // The parser would read 4294967297 as 1, 2147483648 as -2147483648, 0xFFFFFFFF as -1, and
    // saturate 99999999999999999999L.
    const std::pair<const char*, const char*> cases[] = {
        {"a = 1;\nconfig_version = 4294967297;\n",
         "4294967297 at configuration text:2 is out of range (a 64-bit"},
        {"x = 2147483648;", "2147483648 at configuration text:1 is out of range (a 64-bit"},
        {"x = -2147483649;", "-2147483649 at configuration text:1 is out of range (a 64-bit"},
        {"g = { v = [1, 2,\n 0xFFFFFFFF]; };",
         "0xFFFFFFFF at configuration text:2 is out of range (a 64-bit"},
        {"/* one\ntwo */ x = 99999999999999999999L;",
         "99999999999999999999 at configuration text:2 is out of range for 64 bits"},
        {"x = 0x8000000000000000L;",
         "0x8000000000000000 at configuration text:1 is out of range for 64 bits"},
    };
    for (const auto& [text, message] : cases)
    {
        LogCapture log;
        Config c;
        EXPECT_FALSE(c.LoadConfigFromString(text)) << text;
        EXPECT_FALSE(c) << text;
        EXPECT_EQ(log.Count(talv::eLogType::Error, std::string("Configuration file - Integer ") + message), 1)
            << text;
    }
}

TEST(ConfigText, NulByteIsRefusedRatherThanEndingTheText)
{
    // The parser stops at a NUL: "b" would vanish without a word.
    LogCapture log;
    Config c;
    EXPECT_FALSE(c.LoadConfigFromString(std::string("a = 1;\n\0\nb = 2;\n", 15)));
    EXPECT_EQ(log.Count(talv::eLogType::Error,
                        "Configuration file - configuration text holds a NUL byte at line 2"),
              1);
}

TEST(ConfigIntegers, LiteralsWithinTheirWidthAndTextThatOnlyLooksLikeOneAreKept)
{
    LogCapture log;
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString("lo = -2147483648; hi = 2147483647; hex = 0x7FFFFFFF;\n"
                                       "f = 4294967297.0; e = 1e20; s = \"4294967297\";\n"
                                       "# 4294967297 in a comment\n// 4294967297\n"
                                       "name4294967297 = 3; g-99999999999 = 4;\n"));
    EXPECT_EQ(c.GetKeyInt("lo"), -2147483647 - 1);
    EXPECT_EQ(c.GetKeyInt("hi"), 2147483647);
    EXPECT_EQ(c.GetKeyInt("hex"), 2147483647);
    EXPECT_EQ(c.GetKeyFloat("f"), 4294967297.0);
    EXPECT_EQ(c.GetKeyFloat("e"), 1e20);
    EXPECT_EQ(c.GetKeyString("s"), "4294967297");
    EXPECT_EQ(c.GetKeyInt("name4294967297"), 3);
    EXPECT_EQ(c.GetKeyInt("g-99999999999"), 4);
    EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
}

TEST(ConfigIntegers, SixtyFourBitSettingsAreKept)
{
    LogCapture log;
    Config c;
    ASSERT_TRUE(c.LoadConfigFromString("config_version = 1L;\nbig = 4294967297L;\nlist = (1L, 2, 3LL);\n"));
    EXPECT_EQ(c.GetKeyInt("config_version"), 1);
    EXPECT_EQ(c.GetKeyFloat("big"), 4294967297.0);
    EXPECT_EQ(c.GetKeyIntVector("list"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(log.Count(kWarning), 0) << "each of these is held exactly";

    // 2^53 + 1 has no double; the nearest, 2^53, is kept with a warning.
    Config d;
    ASSERT_TRUE(d.LoadConfigFromString("g = { huge = 9007199254740993L; };"));
    EXPECT_EQ(d.GetKeyFloat("g.huge"), 9007199254740992.0);
    EXPECT_EQ(log.Count(kWarning,
                        "Integer 9007199254740993 of g.huge is kept as the nearest floating-point number"),
              1);
}

TEST(ConfigIntegers, FilesNameTheFileAndIncludedFilesAreCheckedToo)
{
    TempFolder tmp;
    const std::string inner = tmp.Write("inner.cfg", "ok = 1;\n\nbad = 3000000000;\n");
    const std::string outer = tmp.Write("outer.cfg", "a = 1;\n@include \"" + inner + "\"\n");
    LogCapture log;
    Config c;
    EXPECT_FALSE(c.LoadConfig(outer));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Integer 3000000000 at " + inner + ":3 is out of range"), 1);

    const std::string wrapped = tmp.Write("wrapped.cfg", "\nconfig_version = 4294967297;\n");
    EXPECT_FALSE(c.LoadConfig(wrapped));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Integer 4294967297 at " + wrapped + ":2 is out of range"), 1);

    // A good include still works.
    const std::string good = tmp.Write("good.cfg", "b = 2;\n");
    ASSERT_TRUE(c.LoadConfig(tmp.Write("main.cfg", "a = 1;\n@include \"" + good + "\"\n")));
    EXPECT_EQ(c.GetKeyInt("b"), 2);
}

TEST(ConfigIncludes, DevicesArePassedOverAsUnreadable)
{
    // Reading an endless device would never finish.
    LogCapture log;
    Config c;
    EXPECT_FALSE(c.LoadConfigFromString("a = 1;\n@include \"/dev/zero\"\n"));
    EXPECT_EQ(
        log.Count(talv::eLogType::Error,
                  "Configuration file - Included /dev/zero at configuration text:2 is not a readable file"),
        1);
}

namespace
{
// An HDF5 file whose "/config_file" is made by the given function.
template <typename Make> std::string Hdf5Config(const TempFolder& tmp, const std::string& name, Make make)
{
    const std::string file = tmp / name;
    H5::H5File h5(file, H5F_ACC_TRUNC);
    make(h5);
    return file;
}
} // namespace

TEST(ConfigHdf5, DeclaredSizesBeyondTheFileAreRefused)
{
    TempFolder tmp;
    const std::string files[] = {
        // 2^40 variable-length strings would need 8 TiB of pointers.
        Hdf5Config(tmp, "many.h5",
                   [](H5::H5File& h5)
                   {
                       const hsize_t n = hsize_t{1} << 40;
                       h5.createDataSet("/config_file", H5::StrType(H5::PredType::C_S1, H5T_VARIABLE),
                                        H5::DataSpace(1, &n));
                   }),
        // 2^48 + 1 strings of 64 KiB: the byte count wraps to 64 KiB in 64 bits.
        Hdf5Config(tmp, "wrap.h5",
                   [](H5::H5File& h5)
                   {
                       const hsize_t n = (hsize_t{1} << 48) + 1;
                       const hsize_t chunk = 1;
                       H5::DSetCreatPropList plist;
                       plist.setChunk(1, &chunk);
                       h5.createDataSet("/config_file", H5::StrType(H5::PredType::C_S1, 65536),
                                        H5::DataSpace(1, &n), plist);
                   }),
        // One fixed-length string of 1 GiB that was never stored.
        Hdf5Config(tmp, "long.h5",
                   [](H5::H5File& h5)
                   {
                       const hsize_t n = 1;
                       h5.createDataSet("/config_file", H5::StrType(H5::PredType::C_S1, std::size_t{1} << 30),
                                        H5::DataSpace(1, &n));
                   }),
    };
    for (const std::string& file : files)
    {
        LogCapture log;
        Config c;
        EXPECT_FALSE(c.LoadConfig(file)) << file;
        EXPECT_TRUE(log.HasError("Could not read configuration from " + file)) << file;
        EXPECT_EQ(c.ReadHdf5Config(file), "") << file;
    }
}

TEST(ConfigHdf5, EmbeddedConfigurationsMayNotIncludeFiles)
{
    TempFolder tmp;
    const std::string other = tmp.Write("other.cfg", "b = 2;\n");
    const std::string file =
        Hdf5Config(tmp, "inc.h5",
                   [&](H5::H5File& h5)
                   { talv::WriteEntry(h5, "/config_file", "a = 1;\n@include \"" + other + "\"\n"); });
    LogCapture log;
    Config c;
    EXPECT_FALSE(c.LoadConfig(file));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "Configuration file - " + file +
                                                   " may not include other files (" + other + " at line 2)"),
              1);
}

TEST(ConfigHdf5, DamagedStringLengthIsRefusedBeforeReading)
{
    // The length of the stored string is raised to 2^31 - 1 bytes in the file; the library would
    // allocate that much before finding the string shorter.
    TempFolder tmp;
    const std::string file = tmp / "damaged.h5";
    haddr_t offset = HADDR_UNDEF;
    {
        H5::H5File h5(file, H5F_ACC_TRUNC);
        talv::WriteEntry(h5, "/config_file", std::string("a = 1;\n"));
        offset = H5Dget_offset(h5.openDataSet("/config_file").getId());
    }
    ASSERT_NE(offset, HADDR_UNDEF);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(offset));
        const char length[4] = {'\xFF', '\xFF', '\xFF', '\x7F'};
        f.write(length, 4);
    }
    LogCapture log;
    Config c;
    EXPECT_FALSE(c.LoadConfig(file));
    EXPECT_EQ(log.Count(talv::eLogType::Error,
                        "failed with: 2147483647 bytes of text, more than the 67108864 read"),
              1);
    EXPECT_TRUE(log.HasError("Could not read configuration from " + file));
}

TEST(ConfigHdf5, DamagedGlobalHeapIsRefusedBeforeReading)
{
    // The free space that ends the heap collection of the stored string gets size 0: the library,
    // stepping through the collection by object sizes, would never get past it.
    TempFolder tmp;
    const std::string file = tmp / "heap.h5";
    const std::string text = "a = 1;\n"; // 7 bytes, padded to 8 in the collection
    haddr_t offset = HADDR_UNDEF;
    {
        H5::H5File h5(file, H5F_ACC_TRUNC);
        talv::WriteEntry(h5, "/config_file", text);
        offset = H5Dget_offset(h5.openDataSet("/config_file").getId());
    }
    ASSERT_NE(offset, HADDR_UNDEF);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // The stored element: a 4-byte length, then the collection's 8-byte address.
        unsigned char address[8] = {};
        f.seekg(static_cast<std::streamoff>(offset + 4));
        f.read(reinterpret_cast<char*>(address), 8);
        std::uint64_t heap = 0;
        for (int k = 7; k >= 0; --k)
            heap = heap << 8 | address[k];
        // Collection header (16 bytes), the object (16 bytes of header, 8 of text), then the free
        // space: its size field follows its 8 bytes of index, count and reserved bytes.
        f.seekp(static_cast<std::streamoff>(heap + 16 + 16 + 8 + 8));
        const char zero[8] = {};
        f.write(zero, 8);
    }
    LogCapture log;
    Config c;
    EXPECT_FALSE(c.LoadConfig(file));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "failed with: a damaged variable-length string"), 1);
}

TEST(ConfigHdf5, DamagedRootGroupIsRefusedBeforeTheLibraryOpensIt)
{
    // The size of the root group's heap of names becomes 2^40 bytes; the library would allocate
    // that before reading, and write through the null pointer it gets when it cannot.
    TempFolder tmp;
    const std::string file = tmp / "root.h5";
    {
        H5::H5File h5(file, H5F_ACC_TRUNC);
        talv::WriteEntry(h5, "/config_file", std::string("a = 1;\n"));
    }
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        // Superblock version 0 with 8-byte addresses: the root entry's heap address is at 88.
        unsigned char version = 0;
        f.seekg(8);
        f.read(reinterpret_cast<char*>(&version), 1);
        ASSERT_EQ(version, 0);
        unsigned char address[8] = {};
        f.seekg(88);
        f.read(reinterpret_cast<char*>(address), 8);
        std::uint64_t heap = 0;
        for (int k = 7; k >= 0; --k)
            heap = heap << 8 | address[k];
        f.seekp(static_cast<std::streamoff>(heap + 8));
        const char size[8] = {0, 0, 0, 0, 0, 1, 0, 0};
        f.write(size, 8);
    }
    LogCapture log;
    Config c;
    EXPECT_FALSE(c.LoadConfig(file));
    EXPECT_TRUE(log.HasError("Configuration file - " + file +
                             " could not be opened as an HDF5 file: a damaged root group"));
    EXPECT_EQ(c.ReadHdf5Config(file), "");
}

TEST(ConfigHdf5, DamagedDatatypeIsRefusedBeforeTheLibraryOpensTheDataset)
{
    // "/config_file" is one variable-length string: class 9, version 1, a string of 16 stored
    // bytes (length, heap address, index), followed by its base type of 1-byte characters.
    TempFolder tmp;
    const std::string good = tmp / "good.h5";
    {
        H5::H5File h5(good, H5F_ACC_TRUNC);
        talv::WriteEntry(h5, "/config_file", std::string("a = 1;\n"));
    }
    std::ifstream in(good, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find(std::string("\x19\x01\x00\x00\x10\x00\x00\x00", 8));
    ASSERT_NE(at, std::string::npos);
    {
        Config c;
        ASSERT_TRUE(c.LoadConfig(good));
    }
    const struct
    {
        std::size_t offset;
        char value;
    } damages[] = {
        {0, '\x1f'}, // class 15 does not exist
        {0, '\x09'}, // version 0
        {8, '\x1b'}, // base type of class 11
        {8, '\x40'}, // base type of version 4
    };
    for (const auto& d : damages)
    {
        std::string damaged = bytes;
        damaged[at + d.offset] = d.value;
        const std::string file =
            tmp / ("damaged" + std::to_string(d.offset) + std::to_string(int(d.value)) + ".h5");
        std::ofstream(file, std::ios::binary)
            .write(damaged.data(), static_cast<std::streamsize>(damaged.size()));
        LogCapture log;
        Config c;
        EXPECT_FALSE(c.LoadConfig(file)) << file;
        EXPECT_TRUE(log.HasError("Configuration file - " + file +
                                 " could not be opened as an HDF5 file: /config_file: a damaged datatype"))
            << file;
        EXPECT_EQ(c.ReadHdf5Config(file), "") << file;
    }
}

// Loading the damaged fixture tests/data/config/<name> fails with the given problem, and reading it
// as an HDF5 configuration gives nothing.
static void ExpectFixtureRefused(const std::string& name, const std::string& problem)
{
    const std::string file = std::string(TALV_TEST_DATA_DIR) + "/config/" + name;
    LogCapture log;
    Config c;
    EXPECT_FALSE(c.LoadConfig(file));
    EXPECT_TRUE(
        log.HasError("Configuration file - " + file + " could not be opened as an HDF5 file: " + problem));
    EXPECT_EQ(c.ReadHdf5Config(file), "");
}

TEST(ConfigHdf5, ChunksWithADimensionOfZeroAreRefusedBeforeTheLibraryOpensTheDataset)
{
    // A damaged file whose "/config_file" is stored in chunks with a dimension of 0: the library
    // divided by it when it opened the dataset.
    ExpectFixtureRefused("config_zero_chunk_dimension.h5", "/config_file: a damaged data layout");
}

TEST(ConfigHdf5, DamagedHeapNamedOnlyByTheRootObjectHeaderIsRefused)
{
    // A damaged file whose superblock keeps no copy of the root group's B-tree and heap: the heap
    // named by the root object header has no data segment in the file, and the library, looking
    // "/config_file" up through it, copied from a null buffer.
    ExpectFixtureRefused("config_root_heap_mismatch.h5", "a damaged root group");
}

TEST(ConfigFiles, PipesAndDevicesAreRefusedWithoutBeingRead)
{
    // Reading a pipe waits for a writer for ever, and a device may never end: the loader refuses
    // either without opening it, in either form, as an included file and as a merged one.
    TempFolder tmp;
    const FifoGuard pipe(tmp.path() / "pipe.cfg");
    const FifoGuard hdf5Pipe(tmp.path() / "pipe.h5");
    ASSERT_TRUE(pipe.Made() && hdf5Pipe.Made());
    const std::string notRegular = " is not a regular file (a pipe or a device is not read)";
    for (const std::string& name : {tmp / "pipe.cfg", tmp / "pipe.h5", std::string("/dev/null")})
    {
        LogCapture log;
        Config c;
        EXPECT_FALSE(c.LoadConfig(name)) << name;
        EXPECT_EQ(log.Count(talv::eLogType::Error, "Configuration file - " + name + notRegular), 1) << name;
    }
    {
        LogCapture log;
        Config c;
        const std::string outer = tmp.Write("outer.cfg", "a = 1;\n@include \"" + (tmp / "pipe.cfg") + "\"\n");
        EXPECT_FALSE(c.LoadConfig(outer));
        EXPECT_TRUE(log.HasError("Configuration file - Included " + (tmp / "pipe.cfg") + " at " + outer +
                                 ":2 is not a readable file"));
    }
    {
        LogCapture log;
        Config c;
        ASSERT_TRUE(
            c.LoadConfigFromString("a = 1;\nconfig = { extra = \"" + (tmp / "pipe.cfg") + "\"; };\n"));
        EXPECT_FALSE(talv::config::LoadExtraConfigs(&c));
        EXPECT_TRUE(log.HasError("Configuration file - " + (tmp / "pipe.cfg") + notRegular));
    }
    EXPECT_FALSE(pipe.Unblocked());
    EXPECT_FALSE(hdf5Pipe.Unblocked());
}

namespace
{
// `count` characters of comment or string text; with `lineStart` a line feed after every 1023 of
// them, then `lineStart` ('#' goes on with a comment on the next line, 'x' with the string).
std::string Filler(std::size_t count, char lineStart = '\0')
{
    std::string text(count, 'x');
    for (std::size_t i = 1023; lineStart != '\0' && i < count; i += 1024)
    {
        text[i] = '\n';
        if (i + 1 < count)
            text[i + 1] = lineStart;
    }
    return text;
}
} // namespace

TEST(ConfigText, LongTextsAndIncludedLongLinesAndStringsAreRefusedBeforeParsing)
{
    using talv::config::kMaxConfigLineLength;
    using talv::config::kMaxConfigTextBytes;
    struct SCase
    {
        const char* m_Name;
        std::string m_Text;
        // What follows the text's name in the error; empty when the text loads.
        std::string m_Error;
        // The size bound holds for every text; the line and string bound only for an included file.
        bool m_bSize = false;
        // The parser wants a line feed after a comment that ends the text.
        bool m_bParses = true;
    };
    const std::string head = "a = 1;\n"; // 7 bytes
    const SCase cases[] = {
        {"line at the bound", head + "#" + Filler(kMaxConfigLineLength - 1) + "\n", ""},
        {"line past the bound", head + "#" + Filler(kMaxConfigLineLength) + "\nb = 2;\n",
         ": line 2 is 262145 characters long; at most 262144"},
        {"last line past the bound without a line feed", head + "#" + Filler(kMaxConfigLineLength),
         ": line 2 is 262145 characters long; at most 262144", false, false},
        // 256 lines of 1023 characters and a line feed each: 262144 characters between the quotes.
        {"string over lines at the bound", head + "s = \"" + Filler(kMaxConfigLineLength, 'x') + "\";\n", ""},
        {"string over lines past the bound",
         head + "s = \"" + Filler(kMaxConfigLineLength + 1, 'x') + "\";\n",
         ": the string at line 2 is 262145 characters long; at most 262144"},
        {"text at the bound", head + "#" + Filler(kMaxConfigTextBytes - 9, '#') + "\n", ""},
        {"text past the bound", head + "#" + Filler(kMaxConfigTextBytes - 8, '#') + "\n",
         " is 4194305 bytes long; at most 4194304", true},
    };
    TempFolder tmp;
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const std::string file = tmp.Write("text.cfg", c.m_Text);
        const std::string outer = tmp.Write("outer.cfg", "@include \"" + file + "\"\n");
        const std::string h5 =
            Hdf5Config(tmp, "text.h5", [&](H5::H5File& f) { talv::WriteEntry(f, "/config_file", c.m_Text); });
        struct SPath
        {
            // The source as the error names it, and how it is loaded.
            std::string m_Source;
            std::function<bool(Config&)> m_Load;
            bool m_bIncluded = false;
        };
        const SPath paths[] = {
            {file, [&](Config& s) { return s.LoadConfig(file); }},
            {c.m_bSize ? "Included " + file + " at " + outer + ":1" : file,
             [&](Config& s) { return s.LoadConfig(outer); }, true},
            {"configuration text", [&](Config& s) { return s.LoadConfigFromString(c.m_Text); }},
            {h5, [&](Config& s) { return s.LoadConfig(h5); }},
        };
        for (const auto& [source, load, bIncluded] : paths)
        {
            SCOPED_TRACE(source);
            LogCapture log;
            Config s;
            if (c.m_Error.empty() || !(c.m_bSize || bIncluded))
            {
                EXPECT_EQ(load(s), c.m_bParses);
                EXPECT_EQ(log.Count(talv::eLogType::Error, "characters long"), 0);
                if (c.m_bParses)
                {
                    EXPECT_EQ(s.GetKeyInt("a"), 1);
                    EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
                }
            }
            else
            {
                EXPECT_FALSE(load(s));
                EXPECT_EQ(log.Count(talv::eLogType::Error, "Configuration file - " + source + c.m_Error), 1);
            }
        }
    }
}

// The text the includes expand to is held to the bound of any text, each copy of a file counted, each
// directive's line giving way to the file; the refusal names the include that passed the bound and its
// chain, and comes before the parser reads anything.
TEST(ConfigText, IncludesExpandingPastTheBoundAreRefusedNamingTheChain)
{
    using talv::config::kMaxConfigTextBytes;
    TempFolder tmp;
    // Four bytes short of half the bound, in comment lines of 1024 bytes.
    const std::string half = tmp.Write("half.cfg", "#" + Filler(kMaxConfigTextBytes / 2 - 6, '#') + "\n");
    const std::string both = tmp.Write("both.cfg", "@include \"" + half + "\"\n@include \"" + half + "\"\n");
    struct SCase
    {
        const char* m_Name;
        std::string m_Text;
        // What follows "Configuration file - The includes expand the text past 4194304 bytes at "; empty
        // when the text loads.
        std::string m_Error;
    };
    const SCase cases[] = {
        {"two halves", "a = 1;\n@include \"" + half + "\"\n@include \"" + half + "\"", ""},
        // Past the bound only with its last line.
        {"two halves and a line", "a = 1;\n@include \"" + half + "\"\n@include \"" + half + "\"\nb = 2;\n",
         "configuration text:4: configuration text"},
        // The second copy of both.cfg is counted from the first, without reading it again.
        {"a file of two halves twice", "a = 1;\n@include \"" + both + "\"\n@include \"" + both + "\"\n",
         "configuration text:3: configuration text \u2192 " + both},
        {"two halves one level down", "a = 1;\nb = 2;\n@include \"" + both + "\"\n",
         both + ":2: configuration text \u2192 " + both + " \u2192 " + half},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        LogCapture log;
        Config s;
        const std::string refusal =
            "Configuration file - The includes expand the text past 4194304 bytes at " + c.m_Error;
        if (c.m_Error.empty())
        {
            EXPECT_TRUE(s.LoadConfigFromString(c.m_Text));
            EXPECT_EQ(s.GetKeyInt("a"), 1);
            EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
        }
        else
        {
            EXPECT_FALSE(s.LoadConfigFromString(c.m_Text));
            EXPECT_EQ(log.Count(talv::eLogType::Error, refusal), 1);
            EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
        }
    }
}
