// Loading configuration files (text and HDF5), the configuration text form and saving.

#include "config/Config.h"
#include "output/Hdf5Writer.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <H5Cpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include <sys/resource.h>

using talv::config::Config;
using talv::config::ConfigAsString;
using talv::test::LogCapture;
using talv::test::TempFolder;

namespace
{

// The name ends in a slash, so file names are appended to it directly, and DATA by itself names
// the folder.
const std::string DATA = std::string(TALV_TEST_DATA_DIR) + "/config/";

// Parses the configuration text and writes the resulting store out again, so a comparison with its
// result covers reading and writing together. The check is an EXPECT because gtest's ASSERT macros
// need a void function. After a failed parse the failure is recorded and the function still
// returns a text.
std::string TextOf(const std::string& configText)
{
    Config c;
    EXPECT_TRUE(c.LoadConfigFromString(configText));
    return ConfigAsString(c);
}

} // namespace

TEST(ConfigFile, LoadLowerCasesKeysAndMergesCaseVariants)
{
    Config c(DATA + "mixed_case.cfg");
    ASSERT_TRUE(c);
    EXPECT_EQ(c.GetFilename(), DATA + "mixed_case.cfg");
    EXPECT_EQ(c.GetKeyInt("sonar.fs"), 5);
    EXPECT_EQ(c.GetKeyInt("a"), 2) << "the later of two case variants wins";
    EXPECT_EQ(c.GetKeyIntVector("v"), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(c.GetKeyFloat("x"), 2.0);
    const auto all = c.GetAllKeys();
    // The size is asserted first, since indexing a shorter list below would read past its end.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].first, "sonar.fs");
    EXPECT_EQ(all[1].first, "a");
}

TEST(ConfigFile, LoadTypicalRunFile)
{
    Config c(DATA + "run.cfg");
    ASSERT_TRUE(c);
    EXPECT_EQ(c.GetKeyInt("simulation.config_version"), 1);
    EXPECT_EQ(c.GetKeyString("simulation.type"), std::string("imaging"));
    // These components have exact binary forms, so they can be compared without a tolerance.
    EXPECT_EQ(c.GetKeyVector3D("sonars.receiver.position"), Eigen::Vector3d(0.5, -1.25, 2));
    Eigen::MatrixXd gains(2, 2);
    // Eigen's comma initialiser fills row by row, so 1, 2 is the first row and 3, 4 the second,
    // whatever the storage order.
    gains << 1, 2, 3, 4;
    EXPECT_EQ(c.GetKeyMatrix("sonars.receiver.gains", 2), gains);
    // The expected value has single backslashes, each followed by a plain letter: the \t and \r in
    // it must not have become a tab and a carriage return.
    EXPECT_EQ(c.GetKeyFilenameNoCheck("log.file"), std::string("C:\\temp\\run.txt"));
}

TEST(ConfigFile, RelativeNameIsKeptAsPassed)
{
    // The relative name below is resolved against the working folder, so this object has to live
    // until the load is done. The name stays relative after a load, whereas SetFilename makes it
    // absolute.
    talv::test::ScopedWorkingFolder cwd(TALV_TEST_DATA_DIR);
    Config c;
    ASSERT_TRUE(c.LoadConfig("config/run.cfg"));
    EXPECT_EQ(c.GetFilename(), "config/run.cfg");
}

TEST(ConfigFile, MissingFileAndSyntaxErrorFail)
{
    // One capture spans all three loads, so each check below looks for its own message.
    LogCapture log;
    // The constructor has no return value, so a failed load shows only in the object's conversion
    // to bool. LoadConfig reports it through both.
    Config missing(DATA + "no_such.cfg");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(log.HasError("Configuration file " + DATA + "no_such.cfg does not exist"));

    Config bad;
    EXPECT_FALSE(bad.LoadConfig(DATA + "syntax_error.cfg"));
    EXPECT_FALSE(bad);
    // libconfig's own line number and text
    EXPECT_TRUE(
        log.HasError("Configuration file - Parse error at " + DATA + "syntax_error.cfg:2 - syntax error"));

    Config text;
    EXPECT_FALSE(text.LoadConfigFromString("a = 1;\nb = ;\n"));
    EXPECT_TRUE(log.HasError("Configuration - Parse error at line 2 - syntax error"));
}

// A folder (one named like a configuration in a folder run too) is refused with the system's reason.
TEST(ConfigFile, FolderGivenAsConfigurationIsAnIoError)
{
    LogCapture log;
    Config c;
    EXPECT_FALSE(c.LoadConfig(DATA));
    EXPECT_FALSE(c);
    EXPECT_TRUE(
        log.HasError("Configuration file - I/O error while reading file " + DATA + ": is a directory"));
}

TEST(ConfigFile, CommentsOnlyFileIsEmptyButLoaded)
{
    // The conversion to bool tells whether a load succeeded, not whether there are keys: a file
    // without settings is true and empty at once.
    Config c(DATA + "comments_only.cfg");
    EXPECT_TRUE(c);
    EXPECT_TRUE(c.IsEmpty());
}

TEST(ConfigFile, ClearEmptiesTheStore)
{
    Config c(DATA + "run.cfg");
    ASSERT_TRUE(c);
    c.Clear();
    EXPECT_FALSE(c);
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_EQ(c.GetFilename(), "");
    // The conversion option is kept: a whole float still reads as int (a fraction does not).
    ASSERT_TRUE(c.SetKeyFloat("x", 2.0));
    EXPECT_EQ(c.GetKeyInt("x"), 2);
}

TEST(ConfigFile, SetFilenameMakesTheNameAbsolute)
{
    talv::test::ScopedWorkingFolder cwd(TALV_TEST_DATA_DIR);
    Config c;
    c.SetFilename("config/run.cfg");
    // The expected name is built while the scoped working folder is still in force. Asked for
    // later, current_path() would give another folder.
    EXPECT_EQ(c.GetFilename(), (std::filesystem::current_path() / "config/run.cfg").string());
}

TEST(ConfigFile, NormalizeKeysSetsEveryOtherPairWhenOneIsRefused)
{
    // After lower-casing, A.b would have to live below the integer a: it is refused, named in an
    // error, and the keys after it are still loaded.
    LogCapture log;
    Config c;
    // The load still returns true although one key is dropped, so only the logged error tells of
    // the loss.
    ASSERT_TRUE(c.LoadConfigFromString("a = 1; A = { b = 2; }; c = 3; d = { e = 4.5; };"));
    EXPECT_TRUE(c);
    EXPECT_EQ(c.GetKeyInt("a"), 1);
    EXPECT_FALSE(c.KeyExists("a.b"));
    EXPECT_EQ(c.GetKeyInt("c"), 3);
    EXPECT_EQ(c.GetKeyFloat("d.e"), 4.5);
    EXPECT_TRUE(log.HasError("Configuration file - Key A.b could not be stored and is ignored"));
}

TEST(ConfigFile, TextFormOfTheExamples)
{
    struct Case
    {
        const char* config;
        const char* text;
    };
    // Each pair is a configuration and its text form. Type marks can disappear: 2.0 is written as
    // 2, and a list in square brackets comes out in round ones. 1e15 has 16 digits, so as a plain
    // value it is written out with a decimal point, but in a matrix, limited to 15 significant
    // digits, it becomes 1e+15. There it is padded to the 12 characters of 3000000000.0, the
    // widest entry.
    const Case cases[] = {
        {"a = { b = { c = 1; }; };", "a =\n{\n  b =\n  {\n    c = 1;\n  };\n};\n"},
        {"a = 1; b = { c = 2.5; }; e = { m = ((1, 22), (3, 4)); };",
         "a = 1;\nb =\n{\n  c = 2.5;\n};\ne =\n{\n  m = \n(( 1, 22),\n ( 3,  4));\n};\n"},
        {"v = [1, 2, 3];", "v = (1, 2, 3);\n"},
        {"v = (0.5, 1.0, -2.25);", "v = (0.5, 1, -2.25);\n"},
        {"x = 2.0;", "x = 2;\n"},
        {"b = true; f = false;", "b = true;\nf = false;\n"},
        {"s = \"plain text/with.dots\";", "s = \"plain text/with.dots\";\n"},
        // shortest round-trip floats: fixed notation for exponents -4 to 15, exponent notation outside
        {"x = 0.1;", "x = 0.1;\n"},
        {"x = 0.0001;", "x = 0.0001;\n"},
        {"x = 0.00001;", "x = 1e-05;\n"},
        // integral values outside the 32-bit range keep a decimal point, or the parser would wrap them
        {"x = 1e15;", "x = 1000000000000000.0;\n"},
        {"x = -3e9;", "x = -3000000000.0;\n"},
        {"x = 2147483647.0;", "x = 2147483647;\n"},
        {"x = 1e16;", "x = 1e+16;\n"},
        {"x = 0.30000000000000004;", "x = 0.30000000000000004;\n"},
        {"x = -1500.125;", "x = -1500.125;\n"},
        // matrix entries: 15 significant digits, right-aligned to the widest entry
        {"m = ((0.5, -1), (10, 2));", "m = \n((0.5,  -1),\n ( 10,   2));\n"},
        {"m = ((1e-5, 1), (2, 3));", "m = \n((1e-05,     1),\n (    2,     3));\n"},
        {"m = ((3e9, 1), (2, 1e15));",
         "m = \n((3000000000.0,            1),\n (           2,        1e+15));\n"},
    };
    for (const Case& tc : cases)
        EXPECT_EQ(TextOf(tc.config), tc.text) << tc.config;
}

TEST(ConfigFile, TextFormReadsBackLargeIntegralFloats)
{
    // 3e9 = 3000000000 and 1e15 exceed the 32-bit integers the parser reads a plain digit string
    // into; read back they must still be 3e9 and 1e15, not wrapped.
    Config c;
    // The scalar, the list and the matrix each have their own written form, so all three carry a
    // value that is too large. Wrapped to 32 bits, 3000000000 would read back as 3000000000 -
    // 4294967296 = -1294967296.
    ASSERT_TRUE(c.LoadConfigFromString("x = 3e9; v = (0.5, -3e9); m = ((3e9, 1), (2, 1e15));"));
    Config back;
    ASSERT_TRUE(back.LoadConfigFromString(ConfigAsString(c))) << ConfigAsString(c);
    EXPECT_EQ(back.GetKeyFloat("x"), 3e9);
    EXPECT_EQ(back.GetKeyFloatVector("v"), (std::vector<double>{0.5, -3e9}));
    Eigen::MatrixXd m(2, 2);
    m << 3e9, 1, 2, 1e15;
    EXPECT_EQ(back.GetKeyMatrix("m"), m);
}

TEST(ConfigFile, TextFormEscapesStrings)
{
    Config c;
    // In \fff only \f is an escape, a form feed, and two letters f follow it. \x01 stands last
    // because a C++ hex escape takes in every hex digit after it.
    ASSERT_TRUE(c.SetKeyString("s", "back\\slash \"quoted\"\nline\ttab\rcr\fff\x01"));
    EXPECT_EQ(ConfigAsString(c), "s = \"back\\\\slash \\\"quoted\\\"\\nline\\ttab\\rcr\\fff\\x01\";\n");

    Config back;
    ASSERT_TRUE(back.LoadConfigFromString(ConfigAsString(c)));
    EXPECT_EQ(back.GetKeyString("s"), c.GetKeyString("s"));
}

TEST(ConfigFile, TextFormOfValuesThatAreNotFinite)
{
    Config c;
    ASSERT_TRUE(c.SetKeyFloat("inf", std::numeric_limits<double>::infinity()));
    ASSERT_TRUE(c.SetKeyFloat("nan", std::numeric_limits<double>::quiet_NaN()));
    ASSERT_TRUE(c.SetKeyInt("after", 1));
    // The capture starts after the keys are set, so the one warning counted comes from making the
    // text.
    LogCapture log;
    const std::string text = ConfigAsString(c);
    EXPECT_EQ(log.Count(talv::eLogType::Warning), 1);

    Config back;
    // The text must stay readable despite the two special values. Infinity survives the round
    // trip, NaN does not come back, and the key set after them shows that parsing went on to the
    // end.
    ASSERT_TRUE(back.LoadConfigFromString(text)) << text;
    EXPECT_EQ(back.GetKeyFloat("inf"), std::numeric_limits<double>::infinity());
    EXPECT_FALSE(back.KeyExists("nan"));
    EXPECT_EQ(back.GetKeyInt("after"), 1);
}

TEST(ConfigFile, SaveAndLoadPreserveEveryValue)
{
    TempFolder tmp;
    Config c;
    Eigen::MatrixXd m(2, 3);
    // 0.1 + 0.2 is 0.30000000000000004 as a double and needs 17 significant digits, while -5e-300
    // and 1e300 need large exponents of either sign.
    m << 1.0 / 3.0, 0.1 + 0.2, -5e-300, 1e300, 2.5, -0.125;
    ASSERT_TRUE(c.SetKeyBool("flags.on", true));
    ASSERT_TRUE(c.SetKeyInt("flags.count", -42));
    ASSERT_TRUE(c.SetKeyFloat("num.third", 1.0 / 3.0));
    // 4.9e-324 denotes the smallest positive double, a subnormal; written with too little care it
    // would read back as zero.
    ASSERT_TRUE(c.SetKeyFloat("num.tiny", 4.9e-324));
    ASSERT_TRUE(c.SetKeyFloat("num.sum", 0.1 + 0.2));
    // The backslashes stand before a t and an n. Written without escaping, they would read back as
    // a tab and a line break, and the inner quotes would end the string early.
    ASSERT_TRUE(c.SetKeyString("text.path", "C:\\temp\\new \"run\".cfg"));
    // These are the UTF-8 bytes of a word with two non-ASCII letters; bytes above 127 must come
    // back unchanged.
    ASSERT_TRUE(c.SetKeyString("text.utf8", "Gr\xc3\xbc\xc3\x9f"));
    ASSERT_TRUE(c.SetKeyIntVector("vec.ints", {1, -2, 2147483647}));
    ASSERT_TRUE(c.SetKeyFloatVector("vec.doubles", {0.1, 1e-10, -3.75}));
    ASSERT_TRUE(c.SetKeyMatrix("mat.m", m));

    const std::string name = tmp / "saved.cfg";
    ASSERT_TRUE(c.SaveConfig(name));
    Config back(name);
    ASSERT_TRUE(back);
    const auto before = c.GetAllKeys();
    const auto after = back.GetAllKeys();
    // Keys are compared by position, so their order must survive too. Equal sizes are asserted
    // because the loop indexes both lists.
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t k = 0; k < before.size(); ++k)
    {
        EXPECT_EQ(after[k].first, before[k].first);
        EXPECT_TRUE(after[k].second == before[k].second) << before[k].first;
    }
}

TEST(ConfigFile, SaveToAnUnwritablePlaceFails)
{
    Config c;
    ASSERT_TRUE(c.SetKeyInt("a", 1));
    LogCapture log;
    // The folders above the file do not exist. Saving does not create them but fails, with the
    // system's reason after the message.
    EXPECT_FALSE(c.SaveConfig("/nonexistent-folder/x/out.cfg"));
    EXPECT_TRUE(log.HasError("Configuration file - I/O error while writing file "
                             "/nonexistent-folder/x/out.cfg: no such file or directory"));
}

// A sound configuration the system cannot read for want of descriptors says why, and the load counts as
// refused for a shortage (the file is not wrong); a load that fails for the file itself does not.
TEST(ConfigFile, ALoadShortOfDescriptorsSaysWhyAndIsAShortage)
{
    Config c;
    {
        rlimit before{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
        // Only the soft limit becomes 0. The hard limit keeps its value, because an unprivileged
        // process could not raise it again and the restore below would fail.
        const rlimit none{0, before.rlim_max};
        LogCapture log;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        // The result is kept and checked only after the limit is restored. An assertion that left
        // the function here would leave the rest of the test program unable to open files.
        const bool bLoaded = c.LoadConfig(DATA + "run.cfg");
        setrlimit(RLIMIT_NOFILE, &before);
        EXPECT_FALSE(bLoaded);
        EXPECT_TRUE(log.HasError("Configuration file - I/O error while reading file " + DATA +
                                 "run.cfg: too many open files (this process may open 0)"));
    }
    EXPECT_TRUE(c.LoadShortage());
    // A successful load clears the shortage flag set by the one before it, so the flag describes
    // the latest load only.
    EXPECT_TRUE(c.LoadConfig(DATA + "run.cfg"));
    EXPECT_FALSE(c.LoadShortage());
    LogCapture log;
    EXPECT_FALSE(c.LoadConfig(DATA + "no-such-file.cfg"));
    EXPECT_FALSE(c.LoadShortage());
}

TEST(ConfigFile, Hdf5FileCarryingTheConfigurationLoads)
{
    TempFolder tmp;
    Config original(DATA + "run.cfg");
    ASSERT_TRUE(original);
    const std::string name = tmp / "result.H5"; // the extension in any letter case
    {
        // The block closes the HDF5 file before Config opens it, so that its contents are complete
        // on disk and no write handle is still open.
        H5::H5File file(name, H5F_ACC_TRUNC);
        talv::WriteEntry(file, "/config_file", ConfigAsString(original));
        talv::WriteEntry(file, "/config_filename", std::string("/some/where/run.cfg"));
    }
    Config c(name);
    ASSERT_TRUE(c);
    // The name is that of the HDF5 file just loaded, not the one stored in /config_filename.
    EXPECT_EQ(c.GetFilename(), name);
    EXPECT_EQ(ConfigAsString(c), ConfigAsString(original));
    EXPECT_EQ(c.ReadHdf5Config(name), ConfigAsString(original));
}

TEST(ConfigFile, Hdf5FixedLengthStringLoads)
{
    TempFolder tmp;
    const std::string name = tmp / "fixed.hdf5";
    const std::string text = "a = 1;\nb = { c = \"x\"; };\n";
    {
        H5::H5File file(name, H5F_ACC_TRUNC);
        // The text has 25 characters and the type 29, so four NULs follow it, and these must not
        // upset the parser. The buffer below needs the full 29 bytes, since write() reads that
        // many for the single element.
        H5::StrType st(H5::PredType::C_S1, text.size() + 4); // padded with NULs
        const hsize_t dims[1] = {1};
        H5::DataSpace space(1, dims);
        std::vector<char> buf(text.size() + 4, '\0');
        std::copy(text.begin(), text.end(), buf.begin());
        file.createDataSet("/config_file", st, space).write(buf.data(), st);
    }
    Config c(name);
    ASSERT_TRUE(c);
    EXPECT_EQ(c.GetKeyInt("a"), 1);
    EXPECT_EQ(c.GetKeyString("b.c"), std::string("x"));
}

TEST(ConfigFile, Hdf5WithoutConfigurationFails)
{
    TempFolder tmp;
    const std::string noConfig = tmp / "none.h5";
    const std::string wrongType = tmp / "wrong.h5";
    {
        H5::H5File file(noConfig, H5F_ACC_TRUNC);
        talv::WriteEntry(file, "/other", 1);
    }
    {
        H5::H5File file(wrongType, H5F_ACC_TRUNC);
        talv::WriteEntry(file, "/config_file", 7);
    }
    // The content would be a valid text configuration, but the .h5 extension decides how it is
    // read, so the load fails.
    const std::string notHdf5 = tmp.Write("text.h5", "a = 1;\n");

    LogCapture log;
    Config c1;
    EXPECT_FALSE(c1.LoadConfig(noConfig));
    // Two errors are expected, the library's reason first and the general message second. The
    // assertion also guards front() below against an empty list.
    ASSERT_EQ(log.Count(talv::eLogType::Error), 2);
    // rfind with position 0 matches only at the start, so this is a prefix test. The rest of the
    // message is left unchecked.
    EXPECT_EQ(log.Texts(talv::eLogType::Error)
                  .front()
                  .rfind("Reading /config_file from " + noConfig + " failed with: ", 0),
              0u);
    EXPECT_TRUE(log.HasError("Could not read configuration from " + noConfig));

    Config c2;
    EXPECT_FALSE(c2.LoadConfig(wrongType));
    EXPECT_TRUE(log.HasError("/config_file entry in " + wrongType + " is the wrong type"));
    EXPECT_TRUE(log.HasError("Could not read configuration from " + wrongType));

    Config c3;
    EXPECT_FALSE(c3.LoadConfig(notHdf5));
    // The capture adds up over the loads: two errors for the missing entry, two for the wrong type
    // and one here make five. The direct read comes after the count, so nothing it logs can change
    // it.
    EXPECT_EQ(log.Count(talv::eLogType::Error), 5) << "a file that is not HDF5 is reported too";
    EXPECT_EQ(c3.ReadHdf5Config(notHdf5), "");
}

// Loading rebuilds only the groups whose settings it changes; what it leaves must be what a rebuild of
// the whole text gives, in the text's order, and every key must be found afterwards.
TEST(ConfigFile, LoadingRebuildsOnlyWhatItChangesWithTheSameResult)
{
    struct SCase
    {
        const char* m_Name;
        std::string m_Text;
        std::string m_Form; // the text form after loading
    };
    // Groups left with nothing but an empty list vanish from the form. Where A = 1 and a = 2.5
    // meet, the key keeps the integer type of the first and takes the value of the second, giving
    // 2. G and g become one group holding the keys of both. In the last case (1, 2) is a plain
    // list, while ([1.0], [2.0]) is a matrix of two rows and one column.
    const SCase cases[] = {
        {"array in a nested group", "big = { a = 1; b = { c = [1, 2]; }; d = \"x\"; };",
         "big =\n{\n  a = 1;\n  b =\n  {\n    c = (1, 2);\n  };\n  d = \"x\";\n};\n"},
        {"group holding only an empty list", "g = { e = (); };\nh = 1;", "h = 1;\n"},
        {"empty group beside a value", "g = { k = { e = (); }; x = 2; };", "g =\n{\n  x = 2;\n};\n"},
        {"names differing in case", "g = { A = 1; a = 2.5; b = true; };",
         "g =\n{\n  a = 2;\n  b = true;\n};\n"},
        {"lists of mixed numbers, a matrix, a 64-bit integer",
         "g = { l = (1, 2.5); m = ([1.0, 2.0], [3.0, 4.0]); i = 5L; };",
         "g =\n{\n  l = (1, 2.5);\n  m = \n((1, 2),\n (3, 4));\n  i = 5;\n};\n"},
        {"group named in capitals", "G = { x = 1; };\ng = { y = [2]; };",
         "g =\n{\n  x = 1;\n  y = (2);\n};\n"},
        {"nothing to change", "g = { x = 1; l = (1, 2); m = ([1.0], [2.0]); };",
         "g =\n{\n  x = 1;\n  l = (1, 2);\n  m = \n((1),\n (2));\n};\n"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        Config s;
        ASSERT_TRUE(s.LoadConfigFromString(c.m_Text));
        EXPECT_EQ(s.SaveConfigToString(), c.m_Form);
        // The list of keys and the look-up by name must agree after a partial rebuild: a key that
        // is listed but not found would show here, even where the text form is right.
        for (const auto& [key, value] : s.GetAllKeys())
            EXPECT_TRUE(s.KeyExists(key)) << key;
    }
}
