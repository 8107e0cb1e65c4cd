// Sonar element creation: the single projector of the ray-trace, eigenray and transmission-loss runs,
// the projector and receiver elements of the arrays, and the element sizes.

#include "config/Config.h"
#include "platform/Transducer.h"
#include "simulation/setup/ElementSetup.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

using talv::test::HasPart;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;

namespace
{

// Source level in dB of a projector's linear level.
double LevelDb(const talv::Projector& p)
{
    // The element holds its level as a linear ratio while the configuration gives dB, so the tests
    // convert back before comparing: a ratio of 1e6 reads 120 dB and 1e10 reads 200 dB. The round
    // trip through the logarithm is why levels are compared within 1e-9 and not exactly.
    return 20.0 * std::log10(p.GetSL());
}

// Signal keys spliced into the projector group by tests that are about something else. The text
// must keep its closing semicolons, because more of the group or its closing brace follows
// directly.
const char* const FREQ = "frequency = 100000.0; bw = 20000.0;";

} // namespace

TEST(SetupProjector, RayTraceDefaultsEverythingButTheElement)
{
    // Only the model is given, so every other value checked below comes from a default.
    const auto sim = SharedConfigFromText("sonars = { projector = { model = \"Omni\"; }; };");
    LogCapture log;
    const auto p = talv::ReadProjector(*sim, 1);
    ASSERT_TRUE(p);
    EXPECT_NEAR(LevelDb(*p), 120.0, 1e-9);
    EXPECT_EQ(p->Frequency(), 10000.0);
    EXPECT_EQ(p->Bandwidth(), 1000.0);
    EXPECT_EQ(p->Position(), Eigen::Vector3d::Zero());
    // One note in total, and it is the one about the position: the defaults for level, frequency
    // and bandwidth are taken without a note.
    EXPECT_EQ(log.Count(talv::eLogType::Note), 1);
    EXPECT_TRUE(log.Has(talv::eLogType::Note, "Projector position not specified...using defaults"));
    // The position default is written into the configuration, unlike the level. The eval() turns
    // Eigen's lazy Zero() expression into a real vector that can be compared with the value read
    // from the key.
    EXPECT_EQ(sim->GetKeyVector3D("sonars.projector.position"), Eigen::Vector3d::Zero().eval());
    EXPECT_FALSE(sim->KeyExists("sonars.projector.source_level")) << "not written back";
}

// A missing value is judged by run type. Type 1 has defaults for level, frequency and bandwidth,
// type 2 asks for each of them in that order, and type 3 asks only for the frequency. A value that
// is given but out of range is refused in whichever type reads it.
TEST(SetupProjector, OtherRunsNeedWhatTheyUse)
{
    struct SCase
    {
        // Handed unchanged to ReadProjector as the run type.
        std::uint32_t m_Type;
        const char* m_Projector;
        // The full error text, which tells apart refusals that otherwise look the same, since each
        // gives back no projector.
        const char* m_Error;
    };
    // A refused value is reported under the key it was given with, so "sl = 0.0" names
    // sonars.projector.sl, while a missing one is reported under the long name. Each row is
    // otherwise complete up to the value it tests: the bandwidth row for type 2 needs a valid
    // level and frequency first, or an earlier check would answer.
    const SCase cases[] = {
        {2, "model = \"Omni\";",
         "Projector source level not specified or invalid (sonars.projector.source_level)"},
        // A value given is used or refused, for every run type; only a missing one takes a default.
        {2, "model = \"Omni\"; sl = 0.0;",
         "Projector - Source level of 0 dB is outside 0 dB (excluded) to 300 dB (sonars.projector.sl)"},
        {1, "model = \"Omni\"; source_level = -10.0;",
         "Projector - Source level of -10 dB is outside 0 dB (excluded) to 300 dB "
         "(sonars.projector.source_level)"},
        {3, "model = \"Omni\"; freq = \"3.5 kHz\"; source_level = 300.5;",
         "Projector - Source level of 300.5 dB is outside 0 dB (excluded) to 300 dB "
         "(sonars.projector.source_level)"},
        {1, "model = \"Omni\"; frequency = 0.0;",
         "Projector - Centre frequency of 0 Hz is outside 0 Hz (excluded) to 10 MHz "
         "(sonars.projector.frequency)"},
        {3, "model = \"Omni\"; freq = \"3.5 kHz\"; bandwidth = -1.0;",
         "Projector - Bandwidth of -1 Hz is outside 0 Hz (excluded) to 10 MHz (sonars.projector.bandwidth)"},
        {2, "model = \"Omni\"; sl = 200.0;",
         "Center frequency not specified or invalid (sonars.projector.frequency)"},
        {3, "model = \"Omni\";", "Center frequency not specified or invalid (sonars.projector.frequency)"},
        {2, "model = \"Omni\"; sl = 200.0; freq = \"20 kHz\";",
         "Transmit bandwidth not specified or invalid (sonars.projector.bandwidth)"},
        {1, "position = [0.0, 0.0, 1.0];",
         "Simulation - Projector type must be specified (sonars.projector.model)"},
        {1, "model = \"Sparker\";",
         "Projector model \"Sparker\" does not exist (sonars.projector.model); the models are \"Omni\", "
         "\"Rectangular "
         "Continuous\", \"Rectangular\", \"User\""},
    };
    for (const SCase& c : cases)
    {
        // The ray trace is Bellhop's, which reads the level and the band (a geometric one does not).
        const auto cfg = SharedConfigFromText(std::string("sonars = { projector = { ") + c.m_Projector +
                                              " }; }; propagation = { model = \"Bellhop\"; };");
        // A new capture for each row, so that an error from an earlier row cannot satisfy this
        // one.
        LogCapture log;
        EXPECT_FALSE(talv::ReadProjector(*cfg, c.m_Type)) << c.m_Projector;
        EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Projector;
    }
}

// A geometric ray trace writes paths and times: the level, frequency and band given are not read (not
// even checked), each noted with the model that leaves it idle, and the defaults stand in.
TEST(SetupProjector, GeometricRayTraceReadsNoLevelOrBand)
{
    // The outcome must be the same for both configurations, as the geometric model is also the
    // default when no model is named.
    for (const char* model : {"", "propagation = { model = \"Geometric\"; };"})
    {
        // The level, frequency and bandwidth are deliberately unusable: -10 dB and 0 Hz are
        // refused in a Bellhop ray trace, and "wide" is no number. A projector can only come back
        // if they are left alone. The position is valid because this run does use it.
        const auto cfg = SharedConfigFromText(
            std::string("sonars = { projector = { model = \"Omni\"; source_level = -10.0; frequency = 0.0; "
                        "bw = \"wide\"; position = [0.0, 0.0, 3.0]; }; }; ") +
            model);
        LogCapture log;
        const auto p = talv::ReadProjector(*cfg, 1);
        ASSERT_TRUE(p) << model;
        EXPECT_EQ(log.Count(talv::eLogType::Error), 0) << model;
        // The same defaults as for a projector that gives none of these keys, so the given -10 dB
        // and 0 Hz have not leaked through.
        EXPECT_NEAR(LevelDb(*p), 120.0, 1e-9);
        EXPECT_EQ(p->Frequency(), 10000.0);
        EXPECT_EQ(p->Bandwidth(), 1000.0);
        EXPECT_EQ(p->Position(), Eigen::Vector3d(0.0, 0.0, 3.0));
        // The bandwidth is looked up as "bw", the name it was given under, because the reason has
        // to be attached to the key the user wrote.
        for (const char* key :
             {"sonars.projector.source_level", "sonars.projector.frequency", "sonars.projector.bw"})
        {
            // Not read and explained are two separate promises: the first shows that the value had
            // no effect, the second that the user can find out why.
            EXPECT_FALSE(cfg->WasKeyRead(key)) << key;
            EXPECT_NE(cfg->NotReadReason(key).find("\"Geometric\" model (propagation.model)"),
                      std::string::npos)
                << key;
        }
    }
}

// Type 3, the transmission-loss run, takes its frequency from the configuration but fills in a
// missing level with 120 dB and a missing bandwidth with 1000 Hz.
TEST(SetupProjector, GivenValuesAndTransmissionLossDefaults)
{
    // The short names "pos" and "freq" stand for position and frequency, and a text with a unit is
    // converted, so "120 kHz" must come out as 120000 Hz.
    const auto sim =
        SharedConfigFromText("sonars = { projector = { model = \"Rectangular\"; pos = [1.0, 2.0, "
                             "12.5]; freq = \"120 kHz\"; }; };");
    LogCapture log;
    const auto p = talv::ReadProjector(*sim, 3);
    ASSERT_TRUE(p);
    EXPECT_NEAR(LevelDb(*p), 120.0, 1e-9);
    EXPECT_EQ(p->Frequency(), 120000.0);
    EXPECT_EQ(p->Bandwidth(), 1000.0);
    EXPECT_EQ(p->Position(), Eigen::Vector3d(1.0, 2.0, 12.5));
    // With the position given there is nothing to note, and the level and bandwidth defaults are
    // silent here as well.
    EXPECT_TRUE(log.Empty() || log.Count(talv::eLogType::Note) == 0);
}

// The vertical count may be left out of a linear array. It then counts as 1, which is both logged
// and written back, so that later readers of the configuration see the count in use.
TEST(CreateProjectors, LinearArrayCountsAndWritesTheVerticalCount)
{
    // The width, height and level are given so that the vertical count and the two angles are the
    // only defaults in play.
    const auto sim =
        SharedConfigFromText(std::string("sonars = { projector = { model = \"Linear Rectangular\";"
                                         " num_elem_hor = 8; elem_width = 0.02; elem_height = 0.05; "
                                         "source_level = 210.0; ") +
                             FREQ + " }; };");
    LogCapture log;
    const auto elements = talv::ReadProjectors(*sim, true);
    // 8 horizontal times 1 vertical gives 8 elements.
    ASSERT_EQ(elements.size(), 8u);
    EXPECT_TRUE(log.Has(talv::eLogType::Normal, "Number of projector linear array elements: 8 x 1"));
    EXPECT_EQ(sim->GetKeyInt("sonars.projector.num_elem_ver"), 1);
    for (const auto& e : elements)
    {
        EXPECT_EQ(e->Width().m(), 0.02);
        EXPECT_EQ(e->Height().m(), 0.05);
        EXPECT_EQ(e->Frequency(), 100000.0);
        EXPECT_EQ(e->Bandwidth(), 20000.0);
        // Angles() returns the bearing first and the depression second. Without angle keys an
        // element looks along a bearing of -90 degrees with no depression.
        EXPECT_DOUBLE_EQ(e->Angles().second.deg(), 0.0) << "depression";
        EXPECT_DOUBLE_EQ(e->Angles().first.deg(), -90.0) << "bearing";
        // The elements come back through a common base pointer, and LevelDb needs a Projector. The
        // cast also proves that the reader built projectors; the assertion has to come before the
        // pointer is used.
        const auto* p = dynamic_cast<const talv::Projector*>(e.get());
        ASSERT_NE(p, nullptr);
        EXPECT_NEAR(LevelDb(*p), 210.0, 1e-9);
    }
}

// The array reader has its own default level of 200 dB. Unlike the 120 dB of ReadProjector, it is
// announced with a note and stored in the configuration.
TEST(CreateProjectors, SourceLevelDefaultsTo200WrittenBack)
{
    const auto sim = SharedConfigFromText(std::string("sonars = { projector = { model = \"Single Omni\"; ") +
                                          FREQ + " }; };");
    LogCapture log;
    const auto elements = talv::ReadProjectors(*sim, true);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_TRUE(
        log.Has(talv::eLogType::Note,
                "Configuration file - Projector source level not specified...using default of 200 dB"));
    // The default is stored under the long key name, the one that later readers can rely on.
    EXPECT_EQ(sim->GetKeyFloat("sonars.projector.source_level"), 200.0);
}

// A level given is kept when it lies above 0 dB and at most at 300 dB, and refused otherwise, naming the
// key; it is never replaced by the default.
TEST(CreateProjectors, SourceLevelGivenIsUsedOrRefused)
{
    struct SCase
    {
        // The whole assignment and not just a number, so that a row can choose between the
        // "source_level" and "sl" spellings.
        const char* m_Level;
        std::optional<double> m_Used; // the level in dB, or nothing when refused
        // Null for an accepted level. It must not be used there, and the loop reads it only in the
        // refused branch.
        const char* m_Error;
    };
    // The rows sit on both sides of each limit: 0.001 is taken and 0 is refused, 300 is taken and
    // 300.001 is refused. A text that is no number fails earlier, with the configuration's own
    // message in place of the range message.
    const SCase cases[] = {
        {"source_level = 300.0;", 300.0, nullptr},
        {"sl = 0.001;", 0.001, nullptr},
        {"source_level = 0.0;", std::nullopt,
         "Projector - Source level of 0 dB is outside 0 dB (excluded) to 300 dB "
         "(sonars.projector.source_level)"},
        {"sl = -3.0;", std::nullopt,
         "Projector - Source level of -3 dB is outside 0 dB (excluded) to 300 dB (sonars.projector.sl)"},
        {"source_level = -1000.0;", std::nullopt,
         "Projector - Source level of -1000 dB is outside 0 dB (excluded) to 300 dB "
         "(sonars.projector.source_level)"},
        {"source_level = 300.001;", std::nullopt,
         "Projector - Source level of 300.001 dB is outside 0 dB (excluded) to 300 dB "
         "(sonars.projector.source_level)"},
        {"source_level = 6000.0;", std::nullopt,
         "Projector - Source level of 6000 dB is outside 0 dB (excluded) to 300 dB "
         "(sonars.projector.source_level)"},
        {"source_level = \"loud\";", std::nullopt,
         "Configuration file - sonars.projector.source_level = \"loud\" is given but cannot be read"},
    };
    for (const SCase& c : cases)
    {
        const auto sim = SharedConfigFromText(
            std::string("sonars = { projector = { model = \"Single Omni\"; ") + c.m_Level + FREQ + " }; };");
        LogCapture log;
        const auto elements = talv::ReadProjectors(*sim, true);
        // Checked before the two outcomes part, since neither an accepted nor a refused level may
        // be swapped for the default.
        EXPECT_FALSE(HasPart(log, talv::eLogType::Note, "using default")) << c.m_Level;
        if (!c.m_Used)
        {
            EXPECT_TRUE(elements.empty()) << c.m_Level;
            EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Level;
            // A refusal must not write the default either, or a second read of the same
            // configuration would succeed with 200 dB.
            EXPECT_NE(sim->GetKeyFloat("sonars.projector.source_level"), 200.0) << c.m_Level;
            continue;
        }
        ASSERT_EQ(elements.size(), 1u) << c.m_Level;
        const auto* p = dynamic_cast<const talv::Projector*>(elements.front().get());
        ASSERT_NE(p, nullptr);
        // For the smallest row, 0.001 dB is a linear ratio of about 1.000115, so the conversion
        // has to hold close to a ratio of 1 as well.
        EXPECT_NEAR(LevelDb(*p), *c.m_Used, 1e-9) << c.m_Level;
    }
}

// The imaging models need a band from 50 kHz up; the elements themselves, as a time series uses them, take
// any band.
TEST(CreateProjectors, ImagingBandStartsAt50kHz)
{
    // The lower edge is the centre frequency less half the bandwidth, and exactly 50 kHz is
    // accepted. With 100000 Hz and 100000 Hz the edge is 50000 Hz; 2 Hz more bandwidth moves it to
    // 49999 Hz, which is refused. A centre of 40000 Hz with a 10000 Hz band starts at 35000 Hz.
    const struct
    {
        double m_Frequency;
        double m_Bandwidth;
        const char* m_Error; // null when the band is taken
    } cases[] = {
        {100000.0, 100000.0, nullptr},
        {50000.0, 0.0, nullptr},
        {100000.0, 100002.0,
         "Frequency too low for an imaging simulation - the band starts at 49999 Hz; at least 50000 Hz "
         "(sonars.projector.frequency, sonars.projector.bandwidth)"},
        {40000.0, 10000.0,
         "Frequency too low for an imaging simulation - the band starts at 35000 Hz; at least 50000 Hz "
         "(sonars.projector.frequency, sonars.projector.bandwidth)"},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        // The check logs its own error, so a caller only has to act on the result.
        EXPECT_EQ(talv::ImagingBandHighEnough(c.m_Frequency, c.m_Bandwidth), c.m_Error == nullptr)
            << c.m_Frequency << " " << c.m_Bandwidth;
        if (c.m_Error != nullptr)
        {
            EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Frequency << " " << c.m_Bandwidth;
        }
        else
        {
            EXPECT_EQ(log.Count(talv::eLogType::Error), 0);
        }
    }
}

// The array reader has no default for frequency or bandwidth, unlike the ray trace: each must be
// given, under its long or its short name.
TEST(CreateProjectors, SignalKeys)
{
    struct SCase
    {
        const char* m_Keys;
        bool m_Ok;
        // Compared only for refused rows; an accepted row leaves it blank.
        const char* m_Message;
    };
    // The first row's bandwidth equals its centre frequency, a band from 50 to 150 kHz, which is
    // still accepted. Each refused row leaves out just one of the two keys, so its message can
    // only be about that key.
    const SCase cases[] = {
        {"frequency = 100000.0; bw = 100000.0;", true, ""},
        // A band below 50 kHz is the imaging run's refusal, not the elements'.
        {"frequency = 40000.0; bw = 10000.0;", true, ""},
        {"freq = \"120 kHz\"; bandwidth = \"30 kHz\";", true, ""},
        {"bw = 10000.0;", false, "Center frequency not specified or invalid (sonars.projector.frequency)"},
        {"frequency = 100000.0;", false,
         "Configuration file - Bandwidth not specified (sonars.projector.bandwidth)"},
    };
    for (const SCase& c : cases)
    {
        const auto sim = SharedConfigFromText(
            std::string("sonars = { projector = { model = \"Single Omni\"; source_level = 200.0; ") +
            c.m_Keys + " }; };");
        LogCapture log;
        const auto elements = talv::ReadProjectors(*sim, true);
        // "Single" makes one element, so any other count means that the keys were judged wrongly.
        EXPECT_EQ(elements.size(), c.m_Ok ? 1u : 0u) << c.m_Keys;
        if (!c.m_Ok)
        {
            // The message may be logged as an error or as a warning. Adding the two counts accepts
            // either, but still demands that it appears just once.
            EXPECT_EQ(log.Count(talv::eLogType::Error, c.m_Message) +
                          log.Count(talv::eLogType::Warning, c.m_Message),
                      1)
                << c.m_Keys;
        }
    }
    // The short names for level, frequency and bandwidth together, with the frequency as a text
    // with a unit: 120 kHz has to reach the element as 120000 Hz.
    const auto sim =
        SharedConfigFromText("sonars = { projector = { model = \"Single Omni\"; sl = 200.0; freq = "
                             "\"120 kHz\"; bw = 1000.0; }; };");
    const auto elements = talv::ReadProjectors(*sim, true);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0]->Frequency(), 120000.0);
}

// A model text has two words, the arrangement and the element kind, and each is refused in its own
// way. The messages list the valid texts and, for a near miss, suggest the closest one.
TEST(CreateProjectors, ModelTextsThatAreRefused)
{
    struct SCase
    {
        const char* m_Model;
        const char* m_Error;
    };
    // The rows fail at successive stages: no second word, an unknown arrangement, an unknown
    // element kind, and finally a valid model that lacks the element count its linear array needs.
    const SCase cases[] = {
        {"Single",
         "Invalid projector string of Single (sonars.projector.model); the "
         "models are \"Single Omni\", \"Single Rectangular Continuous\", \"Single Rectangular\", "
         "\"Single User\", \"Linear Omni\", \"Linear Rectangular Continuous\", \"Linear Rectangular\", "
         "\"Linear User\", \"User Omni\", \"User Rectangular Continuous\", \"User Rectangular\", "
         "\"User User\""},
        {"Line Omni",
         "Projector model Line Omni not supported (sonars.projector.model); the "
         "models are \"Single Omni\", \"Single Rectangular Continuous\", \"Single Rectangular\", "
         "\"Single User\", \"Linear Omni\", \"Linear Rectangular Continuous\", \"Linear "
         "Rectangular\", \"Linear User\", \"User Omni\", \"User Rectangular Continuous\", \"User "
         "Rectangular\", \"User User\"; did you mean \"Linear Omni\"?"},
        // An element kind the factory does not make: its own words, then the key with the text.
        {"Single Omin",
         "Factory - Could not create a transducer (\"Projector Omin\" does not exist) "
         "(sonars.projector.model = "
         "\"Single Omin\"); the models are \"Single Omni\", \"Single Rectangular Continuous\", "
         "\"Single Rectangular\", \"Single User\", \"Linear Omni\", \"Linear Rectangular Continuous\", "
         "\"Linear Rectangular\", \"Linear User\", \"User Omni\", \"User Rectangular Continuous\", "
         "\"User Rectangular\", \"User User\"; did you mean \"Single Omni\"?"},
        {"Linear Omni", "Linear array number of horizontal elements not specified or invalid "
                        "(sonars.projector.num_elem_hor)"},
    };
    for (const SCase& c : cases)
    {
        // The signal keys are valid in each row, which leaves the model text or its array keys as
        // the only possible cause of a refusal.
        const auto sim = SharedConfigFromText(std::string("sonars = { projector = { model = \"") + c.m_Model +
                                              "\"; " + FREQ + " }; };");
        LogCapture log;
        EXPECT_TRUE(talv::ReadProjectors(*sim, true).empty()) << c.m_Model;
        EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Model;
    }
    // Two blanks leave an element name starting with a blank, which names no element.
    const auto sim = SharedConfigFromText(std::string("sonars = { projector = { model = \"Single  Omni\"; ") +
                                          FREQ + " }; };");
    // Only the refusal is fixed here, not its wording.
    EXPECT_TRUE(talv::ReadProjectors(*sim, true).empty());
    // The projector group exists but has no model. This is reported as a missing model before the
    // element count is of any interest.
    const auto none = SharedConfigFromText("sonars = { projector = { num_elem_hor = 2; }; };");
    LogCapture log;
    EXPECT_TRUE(talv::ReadProjectors(*none, true).empty());
    EXPECT_TRUE(log.HasError("Sonar projector model not specified (sonars.projector.model)"));
}

// User-defined arrays take one row per element, from the position key or from a file, but not from
// both. Each block builds its own configuration, so nothing written back in one can affect the
// next.
TEST(CreateProjectors, UserElementsFromTheMatrixOrTheFile)
{
    {
        // A row holds x, y and z, then the depression and the bearing in degrees.
        const auto sim = SharedConfigFromText(
            std::string("sonars = { projector = { model = \"User Omni\"; position = "
                        "([0.0, 0.1, 2.0, 10.0, 45.0], [0.0, -0.1, 2.0, 20.0, 135.0]); ") +
            FREQ + " }; };");
        const auto elements = talv::ReadProjectors(*sim, true);
        ASSERT_EQ(elements.size(), 2u);
        EXPECT_EQ(elements[1]->Position(), Eigen::Vector3d(0.0, -0.1, 2.0));
        // The second row ends in 20 and 135. Angles() has the opposite order to the row, so the
        // depression of 20 is its second part and the bearing of 135 its first.
        EXPECT_DOUBLE_EQ(elements[1]->Angles().second.deg(), 20.0);
        EXPECT_DOUBLE_EQ(elements[1]->Angles().first.deg(), 135.0);
    }
    {
        // Ten numbers could be read as two rows of five, but a list without inner brackets is a
        // single row. It gives one element, placed by the first three numbers.
        const auto sim =
            SharedConfigFromText(std::string("sonars = { projector = { model = \"User Omni\"; pos = "
                                             "[1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0, 10.0]; ") +
                                 FREQ + " }; };");
        const auto elements = talv::ReadProjectors(*sim, true);
        ASSERT_EQ(elements.size(), 1u) << "a flat list is one row";
        EXPECT_EQ(elements[0]->Position(), Eigen::Vector3d(1.0, 2.0, 3.0));
    }
    {
        // Seven numbers cannot be divided into groups of five, so the message counts entries. The
        // next block passes that test and fails on columns instead.
        const auto sim =
            SharedConfigFromText(std::string("sonars = { projector = { model = \"User Omni\"; position = "
                                             "[1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0]; ") +
                                 FREQ + " }; };");
        LogCapture log;
        EXPECT_TRUE(talv::ReadProjectors(*sim, true).empty());
        EXPECT_TRUE(
            log.HasError("Projector position matrix must have 5 entries for each element (7 total given) "
                         "(sonars.projector.position)"));
    }
    {
        // Five rows of one number: a multiple of five, but no row holds an element.
        const auto sim =
            SharedConfigFromText(std::string("sonars = { projector = { model = \"User Omni\"; position = "
                                             "([1.0], [2.0], [3.0], [4.0], [5.0]); ") +
                                 FREQ + " }; };");
        LogCapture log;
        EXPECT_TRUE(talv::ReadProjectors(*sim, true).empty());
        // The whole list of errors is compared, so a second message about the same matrix would
        // fail the test too.
        EXPECT_EQ(
            log.Texts(talv::eLogType::Error),
            std::vector<std::string>{"Projector position matrix must have 5 columns for each element (1 "
                                     "given) (sonars.projector.position)"});
    }
    // Declared outside the blocks below because several of them read the file; the folder has to
    // outlive them.
    talv::test::TempFolder tmp;
    // The same five columns as the position key, separated by blanks, with one element on each
    // line.
    const std::string file = tmp.Write("elements.txt", "0 0.2 1 5 90\n0 -0.2 1 5 90\n0 0 1.5 5 90\n");
    {
        const auto sim = SharedConfigFromText(
            "sonars = { receiver = { model = \"User Omni\"; elem_file = \"" + file + "\"; }; };");
        // Receivers do not look for a frequency or bandwidth in their own group. The caller passes
        // them in, here 150 kHz and 30 kHz, and the elements must carry them.
        const auto elements = talv::ReadReceivers(*sim, 150000.0, 30000.0, true);
        ASSERT_EQ(elements.size(), 3u);
        EXPECT_EQ(elements[2]->Position(), Eigen::Vector3d(0.0, 0.0, 1.5));
        EXPECT_EQ(elements[2]->Frequency(), 150000.0);
        EXPECT_NE(dynamic_cast<const talv::Receiver*>(elements[2].get()), nullptr);
    }
    {
        // The file and the matrix are each valid on their own. Given together they are refused, so
        // the reader does not have to choose one silently.
        const auto sim =
            SharedConfigFromText("sonars = { receiver = { model = \"User Omni\"; elem_file = \"" + file +
                                 "\"; position = [0.0, 0.0, 1.0, 0.0, 0.0]; }; };");
        LogCapture log;
        EXPECT_TRUE(talv::ReadReceivers(*sim, 150000.0, 30000.0, true).empty());
        EXPECT_TRUE(log.HasError("Cannot specify both receiver elem_file and position keys "
                                 "(sonars.receiver.elem_file, sonars.receiver.position)"));
    }
    {
        // With neither source there is no sensible default position, so the message names both
        // keys that would do.
        const auto sim = SharedConfigFromText("sonars = { receiver = { model = \"User Omni\"; }; };");
        LogCapture log;
        EXPECT_TRUE(talv::ReadReceivers(*sim, 150000.0, 30000.0, true).empty());
        EXPECT_TRUE(
            log.HasError("Missing sonars.receiver.elem_file or sonars.receiver.position keys for specifying "
                         "user-defined element positions"));
    }
}

// An element's width comes from a length or from a horizontal beam width, and its height likewise
// from a length or a vertical beam width. One of each pair is needed, and what is given has to be
// above zero.
TEST(CreateReceivers, SizesBeamWidthsAndAngles)
{
    {
        // Both the width and the beam width: the width wins, with a warning.
        const auto sim =
            SharedConfigFromText("sonars = { receiver = { model = \"Linear Rectangular\"; num_elem_hor = 2;"
                                 " num_elem_ver = 3; elem_width = 0.01; hor_beamwidth = 30.0;"
                                 " ver_beamwidth = 50.0; depression = \"20 deg\"; bearing = 90.0; }; };");
        LogCapture log;
        const auto elements = talv::ReadReceivers(*sim, 200000.0, 40000.0, true);
        // 2 horizontal times 3 vertical gives 6 elements.
        ASSERT_EQ(elements.size(), 6u);
        EXPECT_TRUE(log.HasWarning("Both sonars.receiver.elem_width and sonars.receiver.hor_beamwidth "
                                   "specified - using element width"));
        EXPECT_EQ(elements[0]->Width().m(), 0.01);
        // An angle may be a plain number in degrees or a text with its unit; the depression uses
        // one form and the bearing the other.
        EXPECT_DOUBLE_EQ(elements[0]->Angles().second.deg(), 20.0);
        EXPECT_DOUBLE_EQ(elements[0]->Angles().first.deg(), 90.0);
        // The last element is checked so that the passed bandwidth is known to reach the end of
        // the array and not only its first element.
        EXPECT_EQ(elements[5]->Bandwidth(), 40000.0);
    }
    struct SCase
    {
        const char* m_Keys;
        const char* m_Error;
    };
    // The first two rows leave out one size completely, the next four give a size or beam width
    // that is zero or negative, and the last has no vertical elements. Zero is refused along with
    // the negative values, as an element needs an extent.
    const SCase cases[] = {
        {"ver_beamwidth = 50.0;",
         "Either sonars.receiver.elem_width or sonars.receiver.hor_beamwidth must be specified"},
        {"elem_width = 0.01;",
         "Either sonars.receiver.elem_height or sonars.receiver.ver_beamwidth must be specified"},
        {"elem_width = 0.0; elem_height = 0.01;",
         "Receiver element width of 0 is invalid - above 0 m (sonars.receiver.elem_width)"},
        {"elem_width = 0.01; elem_height = -1.0;",
         "Receiver element height of -1 is invalid - above 0 m (sonars.receiver.elem_height)"},
        {"hor_beamwidth = -5.0; elem_height = 0.01;", "Receiver element horizontal beam width of -5 is "
                                                      "invalid - above 0° (sonars.receiver.hor_beamwidth)"},
        {"elem_width = 0.01; ver_beamwidth = 0.0;",
         "Receiver element vertical beam width of 0 is invalid - above 0° (sonars.receiver.ver_beamwidth)"},
        {"num_elem_ver = 0; elem_width = 0.01; elem_height = 0.01;",
         "Linear rectangular number vertical elements invalid (0) - below 1 (sonars.receiver.num_elem_ver)"},
    };
    for (const SCase& c : cases)
    {
        // The model and horizontal count are shared and valid, so each row can fail only on the
        // keys it adds.
        const auto sim = SharedConfigFromText(
            std::string("sonars = { receiver = { model = \"Linear Rectangular\"; num_elem_hor = 2; ") +
            c.m_Keys + " }; };");
        LogCapture log;
        EXPECT_TRUE(talv::ReadReceivers(*sim, 200000.0, 40000.0, true).empty()) << c.m_Keys;
        EXPECT_TRUE(log.HasError(c.m_Error)) << c.m_Keys;
    }
    // Without sizes asked for, no size key is needed.
    const auto sim = SharedConfigFromText("sonars = { receiver = { model = \"Single Rectangular\"; }; };");
    // The last argument says whether sizes are wanted. With true, a rectangular element without
    // size keys is refused, as the rows above show; with false the same kind of element is made.
    EXPECT_EQ(talv::ReadReceivers(*sim, 200000.0, 40000.0, false).size(), 1u);
}

// An omni element may carry a size but needs none: the height is missing here and is not
// complained about. The beam width of -1 would be refused for a rectangular element, so the empty
// error count shows that it is not looked at. The test also fixes "Omnidirectional" as an accepted
// name.
TEST(CreateProjectors, OmniElementsTakeGivenSizesWithoutBeamWidths)
{
    const auto sim =
        SharedConfigFromText(std::string("sonars = { projector = { model = \"Single Omnidirectional\";"
                                         " elem_width = 0.03; hor_beamwidth = -1.0; ") +
                             FREQ + " }; };");
    LogCapture log;
    const auto elements = talv::ReadProjectors(*sim, true);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0]->Width().m(), 0.03);
    EXPECT_EQ(log.Count(talv::eLogType::Error), 0) << "the beam-width keys are not read";
}
