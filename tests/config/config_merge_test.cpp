// Merging configuration stores, copies, extra configuration files and the log file choice.

#include "config/Config.h"
#include "core/Logger.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/OtherRunLock.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

using talv::config::Config;
using talv::test::ConfigFromText;
using talv::test::LogCapture;
using talv::test::ScopedWorkingFolder;
using talv::test::TempFolder;

// Both calls take the keys the store lacks and differ on a key that both stores give. With a = 1
// here and a = 2 in the other store, AddConfigNoOverwrite keeps 1 and AddConfigForceOverwrite ends
// at 2, while b = 3 arrives either way. Both return true, so a shared key is no failure for them.
TEST(ConfigMerge, OverwriteAndKeepOnSharedScalar)
{
    const Config other = ConfigFromText("a = 2; b = 3;");

    Config keep = ConfigFromText("a = 1;");
    EXPECT_TRUE(keep.AddConfigNoOverwrite(other));
    EXPECT_EQ(keep.GetKeyInt("a"), 1);
    EXPECT_EQ(keep.GetKeyInt("b"), 3);

    Config replace = ConfigFromText("a = 1;");
    EXPECT_TRUE(replace.AddConfigForceOverwrite(other));
    EXPECT_EQ(replace.GetKeyInt("a"), 2);
    EXPECT_EQ(replace.GetKeyInt("b"), 3);
}

// With true as its second argument AddConfig treats the shared key a as an error: it returns
// false, logs the key's name and leaves a at 1. What becomes of b, which is not shared, is left
// open here, so do not build on it.
TEST(ConfigMerge, RefusingSharedKeysIsAnError)
{
    Config c = ConfigFromText("a = 1;");
    LogCapture log;
    EXPECT_FALSE(c.AddConfig(ConfigFromText("a = 2; b = 3;"), true));
    EXPECT_TRUE(log.HasError("Key a is present in more than one configuration file"));
    EXPECT_EQ(c.GetKeyInt("a"), 1);
}

// The merge goes down into groups and decides for each leaf, so s ends with both x and y. A list
// counts as one value: it is kept or replaced whole, not joined or merged element by element.
TEST(ConfigMerge, GroupsMergeLeafByLeafListsAsWholes)
{
    for (const bool bOverwrite : {false, true})
    {
        Config c = ConfigFromText("s = { x = 1; }; v = (1, 2, 3);");
        const Config other = ConfigFromText("s = { y = 2; }; v = (4);");
        // The return value is dropped because this test looks at the merged content alone.
        bOverwrite ? c.AddConfigForceOverwrite(other) : c.AddConfigNoOverwrite(other);
        EXPECT_EQ(c.GetKeyInt("s.x"), 1);
        EXPECT_EQ(c.GetKeyInt("s.y"), 2);
        // Overwriting (1, 2, 3) with (4) gives {4.0}, not {4.0, 2.0, 3.0}. Both lists are written
        // as integers and still read as floating-point numbers.
        EXPECT_EQ(c.GetKeyFloatVector("v"),
                  bOverwrite ? std::vector<double>{4.0} : std::vector<double>({1.0, 2.0, 3.0}));
    }
}

// Keeping own values protects leaves, not groups. Here a.b is a group in the store and the number
// 5 in the other, so the number takes the group's place and a.b.c goes with it. The opposite
// clash, a group arriving over a plain value, is refused; see MergeTheStoreRefusesIsAFailure.
TEST(ConfigMerge, LeafOverGroupReplacesTheGroupEvenWithoutOverwrite)
{
    Config c = ConfigFromText("a = { b = { c = 1; }; };");
    EXPECT_TRUE(c.AddConfigNoOverwrite(ConfigFromText("a = { b = 5; };")));
    EXPECT_EQ(c.GetKeyInt("a.b"), 5);
    EXPECT_FALSE(c.KeyExists("a.b.c"));
}

// The + operator follows the overwriting merge and the / operator the keeping one. For y, given as
// 1 in a and 2 in b, the sum holds 2 and the quotient 1; z, which a lacks, comes from b in both.
TEST(ConfigMerge, CombiningOperatorsLeaveBothStoresUnchanged)
{
    const Config a = ConfigFromText("x = 1; y = 1;");
    const Config b = ConfigFromText("y = 2; z = 3;");
    const Config sum = a + b;
    const Config quotient = a / b;
    EXPECT_TRUE(static_cast<bool>(sum));
    EXPECT_EQ(sum.GetKeyInt("x"), 1);
    EXPECT_EQ(sum.GetKeyInt("y"), 2);
    EXPECT_EQ(sum.GetKeyInt("z"), 3);
    EXPECT_EQ(quotient.GetKeyInt("y"), 1);
    EXPECT_EQ(quotient.GetKeyInt("z"), 3);
    // The operands must not serve as the place to merge into: a still has its two keys and no z,
    // and b still has its own y.
    EXPECT_EQ(a.GetAllKeys().size(), 2u);
    EXPECT_FALSE(a.KeyExists("z"));
    EXPECT_EQ(b.GetKeyInt("y"), 2);
}

// A copy takes the values and the file name of the original but not its options. Code that relies
// on number conversion has to keep this in mind when it passes stores by value.
TEST(ConfigMerge, CopyHasDefaultOptionsWithoutNumberConversion)
{
    const Config original = ConfigFromText("f = 2.5; n = 4; v = (1, 2);");
    Config copy(original);
    EXPECT_EQ(copy.GetKeyFloat("f"), 2.5);
    // The getter comes back empty instead of cutting 2.5 to 2. The other direction needs no
    // conversion option: the integer n = 4 reads as 4.0 below.
    EXPECT_FALSE(copy.GetKeyInt("f")) << "no automatic conversion on a copy";
    EXPECT_EQ(copy.GetKeyFloat("n"), 4.0);
    EXPECT_EQ(copy.GetKeyFloatVector("v"), std::vector<double>({1.0, 2.0}));
    EXPECT_EQ(copy.GetFilename(), original.GetFilename());

    // The compound operators apply the same two rules in place, and the steps build on each other:
    // += takes n from 4 to 9, then /= offers 10, leaves the 9 and adds the missing m.
    copy += ConfigFromText("n = 9;");
    EXPECT_EQ(copy.GetKeyInt("n"), 9);
    copy /= ConfigFromText("n = 10; m = 1;");
    EXPECT_EQ(copy.GetKeyInt("n"), 9);
    EXPECT_EQ(copy.GetKeyInt("m"), 1);

    // Going through a reference keeps compilers from warning about a plain copy = copy. An
    // assignment that emptied its target before reading the source would lose n here.
    Config& self = copy;
    copy = self;
    EXPECT_EQ(copy.GetKeyInt("n"), 9) << "assigning a store to itself keeps it";
}

// LoadExtraConfigs finds file names in two places, below config and in targets.target_list. It
// merges each file with the file's values winning, so a goes from 1 to 2, then removes the key
// that named the file.
TEST(ExtraConfigs, MergedWithTheirValuesWinningAndKeysDeleted)
{
    TempFolder tmp;
    // The extra files are named without a folder, so they are looked up from the working folder,
    // which therefore has to be the temporary one. Declared after tmp, this object is also
    // destroyed before it.
    ScopedWorkingFolder cwd(tmp.path());
    tmp.Write("geometry.cfg", "a = 2; extra = { b = \"x\"; };");
    tmp.Write("targets.cfg", "targets = { t1 = { model = \"Box\"; }; };");
    // The capitals in CONFIG and Geometry do not keep the file from being found, and the
    // lower-case names used below reach the same keys.
    Config c = ConfigFromText("a = 1; CONFIG = { Geometry = \"geometry.cfg\"; archive = \"keep.cfg\"; };"
                              "targets = { target_list = \"targets.cfg\"; };");
    LogCapture log;
    ASSERT_TRUE(talv::config::LoadExtraConfigs(&c));
    EXPECT_EQ(c.GetKeyInt("a"), 2);
    EXPECT_EQ(c.GetKeyString("extra.b"), std::string("x"));
    EXPECT_EQ(c.GetKeyString("targets.t1.model"), std::string("Box"));
    // Once its file is merged, a naming key is gone, so the resulting store no longer points at
    // files it has already taken in. The archive key is not such a name and stays with its value.
    EXPECT_FALSE(c.KeyExists("config.geometry"));
    EXPECT_FALSE(c.KeyExists("targets.target_list"));
    EXPECT_EQ(c.GetKeyString("config.archive"), std::string("keep.cfg"));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Loaded extra configuration file geometry.cfg"));
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Loaded extra configuration file targets.cfg"));
}

// A list the store cannot hold as numbers is dropped as a value, but a record of its key and
// length remains: (1, "x") becomes "a list of 2". A merge has to treat these records by the same
// rules as values, or a setting would vanish without a word. DroppedLists gives the records at
// once, UnreadableKeys those that matter to the run.
TEST(ConfigMerge, DroppedListsTravelWithTheirKeys)
{
    using Keys = std::vector<std::pair<std::string, std::string>>;
    // This store brings two dropped lists, g.notes and kept, and one plain value, n. The blocks
    // below merge it into stores that hold a value or a dropped list under the same keys.
    const Config other = ConfigFromText("g = { notes = (\"a\"); }; kept = (1, \"x\"); n = 1;");
    {
        // The other store's text wins over a value, and a value merged over a dropped list replaces it.
        Config c = ConfigFromText("g = { notes = 4; }; n = (\"y\", \"z\");");
        ASSERT_TRUE(c.AddConfigForceOverwrite(other));
        // Before the merge there are three records in the two stores. The one for n, a list of 2,
        // is missing here because the value 1 took its place.
        EXPECT_EQ(c.DroppedLists(), (Keys{{"g.notes", "a list of 1"}, {"kept", "a list of 2"}}));
        EXPECT_TRUE(c.UnreadableKeys().empty()) << "nothing asked for them";
        // This read is what makes g.notes count as unreadable. It has to stand between the two
        // checks of UnreadableKeys: the first finds nothing, the second finds g.notes but not
        // kept, which was not read.
        EXPECT_FALSE(c.GetKeyInt("g.notes"));
        EXPECT_EQ(c.GetKeyInt("n"), 1);
        EXPECT_EQ(c.UnreadableKeys(), (Keys{{"g.notes", "a list of 1"}}));
        EXPECT_EQ(c.UnreadableReason("g.notes"), "has an element that is not a number");
    }
    {
        // Without overwriting, this store's own value stays and the other's text under it is not taken.
        Config c = ConfigFromText("g = { notes = 4; };");
        ASSERT_TRUE(c.AddConfigNoOverwrite(other));
        // A record for g.notes must not appear here: beside the live value 4 it would report a
        // readable key as unreadable.
        EXPECT_EQ(c.DroppedLists(), (Keys{{"kept", "a list of 2"}}));
        EXPECT_EQ(c.GetKeyInt("g.notes"), 4);
        EXPECT_TRUE(c.UnreadableKeys().empty());
        // A value the other store gives under this store's own dropped list does not replace it.
        Config own = ConfigFromText("n = (\"y\");");
        ASSERT_TRUE(own.AddConfigNoOverwrite(other));
        // KeyExists answers false for a dropped list, even though the list's record was enough to
        // hold off the value 1. With no getter called, n is still listed as unreadable afterwards.
        EXPECT_FALSE(own.KeyExists("n"));
        EXPECT_EQ(own.UnreadableKeys(), (Keys{{"n", "a list of 1"}}));
    }
    {
        // Refusing shared keys, a dropped list counts as a key given.
        Config c = ConfigFromText("kept = 2;");
        LogCapture log;
        // The clash is between the number 2 here and a dropped list there, so comparing the values
        // alone would miss it.
        EXPECT_FALSE(c.AddConfig(other, true));
        EXPECT_TRUE(log.HasError("Key kept is present in more than one configuration file"));
    }
    {
        // Copies and combined stores hold the records too.
        const Config copy(other);
        EXPECT_EQ(copy.DroppedLists(), other.DroppedLists());
        const Config sum = ConfigFromText("a = 1;") + other;
        EXPECT_EQ(sum.DroppedLists(), other.DroppedLists());
    }
}

// The records have to survive two steps: the load of each extra file into a store of its own, and
// the merge of that store into the run configuration.
TEST(ExtraConfigs, DroppedListsOfExtraFilesAndTargetListsKeepTheirMark)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    // The text "2 dB" makes this two-element list unreadable as numbers, just as "10 m" does for
    // the three-element position in the other file.
    tmp.Write("extra.cfg", "remarks = { gains = (1, \"2 dB\"); };");
    tmp.Write("tl.cfg",
              "targets = { target1 = { model = \"Sphere\"; position = (20.0, 0.5, \"10 m\"); }; };");
    Config c =
        ConfigFromText("config = { extra = \"extra.cfg\"; }; targets = { target_list = \"tl.cfg\"; };");
    LogCapture log;
    ASSERT_TRUE(talv::config::LoadExtraConfigs(&c));
    EXPECT_TRUE(
        log.HasError("Configuration file - List has a non-numeric element (targets.target1.position)"));
    // The target's position is a known key: refused though nothing read it; the other only once asked for.
    using Keys = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(c.UnreadableKeys(), (Keys{{"targets.target1.position", "a list of 3"}}));
    EXPECT_FALSE(c.GetKeyFloatVector("remarks.gains"));
    EXPECT_EQ(c.UnreadableKeys(),
              (Keys{{"remarks.gains", "a list of 2"}, {"targets.target1.position", "a list of 3"}}));
}

// A configuration that names no extra file is a success, not a failure. The archive entry alone
// gives nothing to load, and the config group that holds it must stay.
TEST(ExtraConfigs, NoExtraKeysChangesNothing)
{
    Config c = ConfigFromText("a = 1; config = { archive = \"x.cfg\"; };");
    // The text is taken before the call because LoadExtraConfigs changes the store in place.
    // Comparing whole texts catches a change to any key, not just to a chosen few.
    const std::string before = talv::config::ConfigAsString(c);
    EXPECT_TRUE(talv::config::LoadExtraConfigs(&c));
    EXPECT_EQ(talv::config::ConfigAsString(c), before);
}

// One missing file gives two entries: the first names the file and the key that gave it, the
// second marks the key itself as invalid.
TEST(ExtraConfigs, MissingFileFailsWithBothErrors)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    Config c = ConfigFromText("config = { more = \"absent.cfg\"; };");
    LogCapture log;
    EXPECT_FALSE(talv::config::LoadExtraConfigs(&c));
    EXPECT_TRUE(log.HasError("File or folder absent.cfg specified in key config.more does not exist"));
    EXPECT_TRUE(log.HasError("Invalid key of config.more in configuration file"));
}

// Loading stops at the first file that fails. The second file is sound, yet its b = 1 does not
// arrive, so after a false result the store may lack settings and should not be used for a run.
TEST(ExtraConfigs, FileThatDoesNotLoadIsAFailureNotALoad)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    tmp.Write("broken.cfg", "a = ;");
    tmp.Write("good.cfg", "b = 1;");
    Config c = ConfigFromText("config = { first = \"broken.cfg\"; second = \"good.cfg\"; };");
    LogCapture log;
    EXPECT_FALSE(talv::config::LoadExtraConfigs(&c));
    EXPECT_TRUE(log.HasError(
        "Could not load extra configuration file broken.cfg (config.first): line 1 does not read (syntax error)"));
    EXPECT_FALSE(log.Has(talv::eLogType::Normal, "Loaded extra configuration file broken.cfg"));
    EXPECT_FALSE(c.KeyExists("b")) << "the keys after a failed file are not handled";
}

// A target list or an extra file that does not read whole is refused naming its key and file, and
// saying what is wrong: a folder, an empty file, a file cut short (where it ends), a line that does not
// read. {file} and {key} in the words stand for the file's name and the key.
TEST(ExtraConfigs, FilesThatDoNotReadWholeAreRefusedNamingKeyAndFile)
{
    // One way for a named file to fail. Each row is run under two different keys, so the expected
    // error is a pattern to be filled in and not a finished text.
    struct SRow
    {
        const char* m_Name;
        const char* m_Content; // null: a folder of that name
        const char* m_Words;
    };
    const SRow rows[] = {
        {"folder.cfg", nullptr, "Configuration file - {file} is a folder, not a configuration file ({key})"},
        {"empty.cfg", "", "Configuration file - the extra configuration file {file} is empty: it holds no setting ({key})"},
        {"comments.cfg", "# nothing but a comment\n",
         "Configuration file - the extra configuration file {file} is empty: it holds no setting ({key})"},
        {"cut-text.cfg", "targets = { t1 = { model = \"Box\"; position = [12.0, 0.0, 0.7];\n  zref = \"bot",
         "Could not load extra configuration file {file} ({key}): the file is cut short: it ends on line 2 "
         "inside a text begun on line 2"},
        {"cut-group.cfg", "targets = {\n  t1 = { model = \"Box\"; };\n  t2 = { model = \"Box\";\n",
         "Could not load extra configuration file {file} ({key}): the file is cut short: it ends on line 3 "
         "inside a group begun on line 3"},
        {"cut-list.cfg", "/* notes */ a = (1,\n 2,",
         "Could not load extra configuration file {file} ({key}): the file is cut short: it ends on line 2 "
         "inside a list begun on line 1"},
        {"cut-comment.cfg", "a = 1;\n/* notes\n",
         "Could not load extra configuration file {file} ({key}): the file is cut short: it ends on line 2 "
         "inside a comment begun on line 2"},
        {"bad-line.cfg", "# targets\ntargets = {\n  t1 = { model = \"Box\"; zref = bottom; };\n};\n",
         "Could not load extra configuration file {file} ({key}): line 3 does not read (syntax error)"},
    };
    // Doubled braces are fmt's way to write a single one. For folder.cfg the first pattern becomes
    // targets = { target_list = "folder.cfg"; };
    const std::pair<const char*, const char*> keys[] = {
        {"targets.target_list", "targets = {{ target_list = \"{}\"; }};"},
        {"config.more", "config = {{ more = \"{}\"; }};"},
    };
    for (const auto& [key, setting] : keys)
    {
        for (const SRow& row : rows)
        {
            // Eight rows under two keys make sixteen runs of the same checks, so a failure has to
            // say which pair it came from.
            SCOPED_TRACE(std::string(key) + " = " + row.m_Name);
            TempFolder tmp;
            ScopedWorkingFolder cwd(tmp.path());
            // A null pointer asks for a folder, so the test is on the pointer: a row that has a
            // text, however short, is written as a file.
            if (row.m_Content == nullptr)
                std::filesystem::create_directory(tmp.path() / row.m_Name);
            else
                tmp.Write(row.m_Name, row.m_Content);
            // The pattern is picked while the test runs, and fmt::runtime is needed to pass a
            // format string that cannot be checked at compile time.
            Config c = ConfigFromText(fmt::format(fmt::runtime(setting), row.m_Name));
            LogCapture log;
            EXPECT_FALSE(talv::config::LoadExtraConfigs(&c));
            std::string words = row.m_Words;
            // Every row must contain both marks. If one were missing, find would give npos and
            // replace would throw std::out_of_range. One occurrence of each is replaced, so a mark
            // used twice would stay in the text.
            for (const auto& [mark, value] :
                 {std::pair<std::string, std::string>{"{file}", row.m_Name}, {"{key}", key}})
                words.replace(words.find(mark), mark.size(), value);
            EXPECT_TRUE(log.HasError(words));
            // What the program says of such a file is that error, and the parser's own words at most.
            EXPECT_LE(log.Count(talv::eLogType::Error), 2);
        }
    }
}

// A configuration with log.file opens that file; one without it opens TALVLogFile.txt in the
// working folder. The proof is an entry written afterwards and found in the file.
TEST(LogNameFromCfg, OpensTheNamedFileOrTheDefault)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    Config named = ConfigFromText("log = { file = \"run.log\"; };");
    talv::config::LogNameFromCfg(&named);
    talv::LogEntryFmt("into the named log");
    // The logger is one instance shared by the whole program. It is closed before the file is
    // read, and so that the second half can open a different log.
    talv::Logger::Instance().Close();
    EXPECT_NE(talv::test::ReadAll(tmp.path() / "run.log").find("into the named log"), std::string::npos);

    Config plain = ConfigFromText("a = 1;");
    talv::config::LogNameFromCfg(&plain);
    talv::LogEntryFmt("into the default log");
    talv::Logger::Instance().Close();
    EXPECT_NE(talv::test::ReadAll(tmp.path() / "TALVLogFile.txt").find("into the default log"),
              std::string::npos);
}

// The file's values win over those of the run configuration, but that does not let a group take
// the place of a plain value. The file itself reads well; it is the merge that fails, and it is
// reported as a failed load all the same.
TEST(ExtraConfigs, MergeTheStoreRefusesIsAFailure)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    // a.b cannot be stored below the run configuration's plain value a.
    tmp.Write("extra.cfg", "a = { b = 2; };");
    Config c = ConfigFromText("a = 1; config = { extra = \"extra.cfg\"; };");
    LogCapture log;
    EXPECT_FALSE(talv::config::LoadExtraConfigs(&c));
    EXPECT_TRUE(log.HasError("Could not load extra configuration file extra.cfg (config.extra)"));
    EXPECT_FALSE(log.Has(talv::eLogType::Normal, "Loaded extra configuration file extra.cfg"));
}

// A file name has to be a single text. A list is refused even when it holds just one name, and
// nothing is guessed from its first element.
TEST(ExtraConfigs, NameNotGivenAsOneTextIsRefusedNamingTheKey)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    // The file exists, so the refusal cannot come from a missing file, and a merge made by mistake
    // would show as a = 2.
    tmp.Write("extra.cfg", "a = 2;");
    // Square brackets make an array and parentheses a list; both are refused. The third case puts
    // the name one group deeper, and the error still has to give the full path config.more.list.
    const struct
    {
        const char* m_Text;
        const char* m_Key;
    } cases[] = {
        {"a = 1; config = { extra = [\"extra.cfg\"]; };", "config.extra"},
        {"a = 1; config = { extra = (\"extra.cfg\"); };", "config.extra"},
        {"a = 1; config = { more = { list = [\"extra.cfg\"]; }; };", "config.more.list"},
        {"a = 1; targets = { target_list = [\"extra.cfg\"]; };", "targets.target_list"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Text);
        // Loaded in place: a copy of a store keeps no list of texts.
        Config config;
        ASSERT_TRUE(config.LoadConfigFromString(c.m_Text));
        LogCapture log;
        EXPECT_FALSE(talv::config::LoadExtraConfigs(&config));
        EXPECT_TRUE(log.HasError(std::string("Configuration file - an extra configuration file is named by "
                                             "one text, not a list or a number (") +
                                 c.m_Key + ")"));
        EXPECT_EQ(config.GetKeyInt("a"), 1) << "nothing was merged";
    }
}

// Extra files go one level deep. A name inside an extra file makes the load fail instead of being
// passed over, so a setting the user expects from it is not lost unnoticed.
TEST(ExtraConfigs, ExtraFileNamingAnotherIsRefusedNamingFileAndKey)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    tmp.Write("inner.cfg", "b = 3;");
    tmp.Write("outer.cfg", "a = 2; config = { extra = \"inner.cfg\"; };");
    Config c = ConfigFromText("a = 1; config = { extra = \"outer.cfg\"; };");
    LogCapture log;
    EXPECT_FALSE(talv::config::LoadExtraConfigs(&c));
    EXPECT_TRUE(
        log.HasError("Configuration file - the extra configuration file outer.cfg names another extra "
                     "file, which is not read; name every extra file in the configuration itself "
                     "(config.extra)"));
    // b stands in inner.cfg alone, and that file exists and reads well, so its absence shows that
    // the second name was not followed.
    EXPECT_FALSE(c.KeyExists("b"));

    // An archive name in an extra file is no extra file.
    tmp.Write("archive.cfg", "config = { archive = \"copy.cfg\"; };");
    Config archived = ConfigFromText("config = { extra = \"archive.cfg\"; };");
    EXPECT_TRUE(talv::config::LoadExtraConfigs(&archived));
    EXPECT_EQ(archived.GetKeyString("config.archive"), std::string("copy.cfg"));
}

// The store keeps a list of the files that went into it, each with the way it came in: included by
// another file or named by a key.
TEST(ExtraConfigs, MergedAndIncludedFilesAreRecordedAsRead)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    tmp.Write("part.cfg", "b = 2;");
    tmp.Write("extra.cfg", "@include \"part.cfg\"\nc = 3;");
    tmp.Write("inc.cfg", "d = 4;");
    tmp.Write("run.cfg", "@include \"inc.cfg\"\nconfig = { extra = \"extra.cfg\"; };");
    Config c;
    // The store is loaded by file name here, not from a text, because the record of an included
    // file names the file that includes it.
    ASSERT_TRUE(c.LoadConfig("run.cfg"));
    ASSERT_TRUE(talv::config::LoadExtraConfigs(&c));
    std::vector<std::string> read;
    for (const talv::config::SReadFile& file : c.ReadFiles())
        read.push_back(file.m_What + ": " + file.m_Name);
    // The order is that of reading: the run configuration's own include, then the extra file, then
    // what that file includes. run.cfg itself is not listed, so four files on disk give three
    // entries.
    EXPECT_EQ(read, (std::vector<std::string>{"included by run.cfg: inc.cfg", "config.extra: extra.cfg",
                                              "included by extra.cfg: part.cfg"}));
}

// A log.file that cannot be opened is a failure, not a reason to fall back to the default log. A
// missing folder such as absent is not created, and a name that is a folder is refused with its
// own reason.
TEST(LogNameFromCfg, LogThatCannotBeOpenedIsAnErrorNamingFileAndKey)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    const std::pair<const char*, const char*> cases[] = {
        {"", "no such file or directory"}, {"absent/run.log", "no such file or directory"}, {".", "is a directory"}};
    for (const auto& [name, reason] : cases)
    {
        SCOPED_TRACE(name);
        Config c = ConfigFromText(std::string("log = { file = \"") + name + "\"; };");
        LogCapture log;
        // As in a run: entries wait for the log, and none opens the default file in its place.
        talv::Logger::Instance().HoldEntries();
        EXPECT_FALSE(talv::config::LogNameFromCfg(&c));
        EXPECT_TRUE(log.HasError(std::string("Log - the log file \"") + name + "\" cannot be opened for writing: " +
                                 reason + " (log.file)"));
        // Every round ends with the shared logger closed, so the next does not start with this
        // round's held entries.
        talv::Logger::Instance().Close();
    }
    // Looking after the last Close also catches a default file that would be made while held
    // entries are dealt with.
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "TALVLogFile.txt")) << "no default log in its place";
}

// A log the system refuses for want of descriptors (the process's limit, `ulimit -n`, reached) says so,
// with the limit, once.
TEST(LogNameFromCfg, ALogRefusedForWantOfDescriptorsSaysSo)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    // The limit holds for the whole process. It is saved here and put back straight after the call
    // under test, since later tests could open no further file with the limit left low.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest free number: with the limit there, no file can be opened.
    const int lowest = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowest, 0);
    // open gives the lowest free number, so after this close the next file would get the same one.
    // The limit is one above the highest number allowed: with lowest at 5, the numbers 0 to 4 are
    // in use and 5 is refused.
    close(lowest);
    Config c = ConfigFromText("log = { file = \"run.log\"; };");
    LogCapture log;
    talv::Logger::Instance().HoldEntries();
    // Starting from the saved values changes the soft limit alone. The hard limit stays as it was,
    // so the soft one can be raised again without special rights.
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    // The result is kept and checked after the limit is back. An assertion here could itself need
    // a file, and one that left the test would leave the limit low.
    const bool bOpened = talv::config::LogNameFromCfg(&c);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_FALSE(bOpened);
    EXPECT_TRUE(log.HasError(fmt::format("Log - the log file \"run.log\" cannot be opened for writing: too many open "
                                         "files (this process may open {}) (log.file)",
                                         lowest)));
    EXPECT_EQ(log.Count(talv::eLogType::Error, "cannot be opened"), 1);
    talv::Logger::Instance().Close();
    // Descriptors are free again by now, so this also shows that closing the logger does not
    // create the refused log late.
    EXPECT_FALSE(std::filesystem::exists(tmp.path() / "run.log"));
}

// A log another run writes is refused with one error naming the file, its key (or that it is the
// default) and that run's process, and saying what to do; the file is left as it was.
TEST(LogNameFromCfg, ALogAnotherRunWritesIsRefusedNamingItsKeyAndProcess)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    // m_Key is what the error puts in parentheses after the file name: the key that named the log,
    // or the words for a default log.
    const struct
    {
        const char* m_Config;
        const char* m_File;
        const char* m_Key;
    } cases[] = {
        {"log = { file = \"ts.log\"; };", "ts.log", "log.file"},
        {"a = 1;", "TALVLogFile.txt", "the default log: log.file is not set"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_File);
        // The file is given content first, so that opening it for writing before the refusal would
        // show as lost text.
        tmp.Write(c.m_File, "the other run's entries\n");
        // This process plays the other run, which is why the expected error carries the number
        // from getpid. The lock lives to the end of the round and so is held while the log is
        // being opened.
        const talv::test::OtherRunLock other(tmp.path() / c.m_File);
        ASSERT_TRUE(other.Held());
        Config config = ConfigFromText(c.m_Config);
        LogCapture log;
        talv::Logger::Instance().HoldEntries();
        EXPECT_FALSE(talv::config::LogNameFromCfg(&config));
        // The whole list of errors is compared, not searched, which proves that there is exactly
        // one.
        EXPECT_EQ(log.Texts(talv::eLogType::Error),
                  std::vector<std::string>{std::string("Log - the log file \"") + c.m_File + "\" (" +
                                           c.m_Key + ") is being written by another run (process " +
                                           std::to_string(getpid()) +
                                           "); name another log with log.file, or wait until that run ends"});
        EXPECT_EQ(talv::test::ReadAll(tmp.path() / c.m_File), "the other run's entries\n");
        talv::Logger::Instance().Close();
    }
}
