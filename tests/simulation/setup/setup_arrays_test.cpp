// Projector and receiver arrays built from configuration keys: orientation from side, bearing and
// depression, positions written back, linear layout, user beam patterns and user spacing.

#include "simulation/setup/ArraySetup.h"

#include "config/Config.h"
#include "environment/FakeGrid.h"
#include "numerics/Units.h"
#include "platform/Arrays.h"
#include "simulation/Factory.h"
#include "simulation/SetupCases.h"
#include "support/ConfigText.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

using talv::eLogType;
using talv::eSonarSide;
using talv::HorAngle;
using talv::UnitsSI;
using talv::VerAngle;
using talv::test::ExpectErrors;
using talv::test::ExpectLogged;
using talv::test::ExpectWritten;
using talv::test::LogCapture;
using talv::test::SharedConfigFromText;
using talv::test::SLogged;
using talv::test::SWritten;
using talv::test::WrongForm;

namespace
{

// These tests build sonar arrays from short configuration texts and compare the result with tables
// of expected values, log entries and keys written back. The text fragments are joined into one
// configuration, which an ArrayPair shares with the test that made it, so keys added during set-up
// can be read afterwards. RunCases sets up the projector array first and then, where a row asks
// for it, the receiver array, which depends on the projector array. The orientation keys have a
// table of their own that calls the angle reader directly, without building an array. A last test
// calls the receiver set-up alone to show that the order is enforced.
constexpr std::uint32_t IMAGING = 5;
constexpr std::uint32_t TIME_SERIES = 7;

// The two arrays of one configuration. Imaging runs check the receiver spacing against the mean
// sound speed of the default grid (1500 m/s); other runs do not check it.
class ArrayPair
{
public:
    // The configuration is shared, not copied: set-up may write defaults into it, and the caller
    // reads them back through its own pointer.
    ArrayPair(std::shared_ptr<talv::config::Config> config, std::uint32_t type)
        : m_Config(std::move(config)), m_Type(type)
    {
    }
    // This has to succeed before SetupReceiverArray is called, because the receiver set-up is
    // handed the array stored here.
    bool SetupProjectorArray(bool setSizes)
    {
        return talv::ReadProjectorArray(*m_Config, setSizes, m_Projectors);
    }
    // The projector array is passed as a plain pointer, which is null while SetupProjectorArray
    // has not filled it; the set-up then returns false and logs an error.
    bool SetupReceiverArray(bool setSizes)
    {
        // An empty value means that there is no sound speed to derive a wavelength from, so the
        // receiver spacing is not compared with half of it. The grid is created for imaging runs
        // only.
        const std::optional<double> soundSpeed =
            m_Type == IMAGING ? std::optional<double>(talv::Factory::CreateGrid("FakeGrid")->MeanSoundSpeed())
                              : std::nullopt;
        return talv::ReadReceiverArray(*m_Config, setSizes, m_Projectors.get(), soundSpeed, m_Receivers);
    }
    const std::shared_ptr<talv::ProjectorArray>& Projectors() const { return m_Projectors; }
    const std::shared_ptr<talv::ReceiverArray>& Receivers() const { return m_Receivers; }

private:
    std::shared_ptr<talv::config::Config> m_Config;
    std::uint32_t m_Type;
    // Null until the projector set-up fills it. A check that dereferences it must run only after a
    // successful build.
    std::shared_ptr<talv::ProjectorArray> m_Projectors;
    std::shared_ptr<talv::ReceiverArray> m_Receivers;
};

// 100 kHz with 20 kHz of band (lower edge 90 kHz) and element sizes for every element kind.
const std::string PROJ = "source_level = 200.0; frequency = 100000.0; bandwidth = 20000.0; "
                         "elem_width = 0.01; elem_height = 0.02; ";
// There is no frequency or bandwidth here: the receiver takes both from the projector array, which
// a case below confirms with 100000 and 20000.
const std::string RECV = "elem_width = 0.005; elem_height = 0.02; ";
// A projector that needs no orientation keys and logs no position note.
const std::string OMNI = PROJ + R"(model = "Single Omni"; position = [0.0, 0.0, 0.0];)";
// Orientation keys for either array. The starboard side stands for a bearing of -90°, so no
// bearing key is needed, and giving one as well would be refused.
const std::string STBD = R"(side = "starboard"; depression = 20.0; )";

// Wraps the two key lists in the groups that set-up reads, sonars.projector and sonars.receiver.
// Without a second argument the receiver group is present but empty, which is enough for cases
// that stop after the projector.
std::string Sonars(const std::string& projector, const std::string& receiver = "")
{
    return "sonars = { projector = { " + projector + " }; receiver = { " + receiver + " }; };";
}

// Returns -1.0 for an array that is not linear. No case expects a negative spacing, so a wrong
// array type shows up as a failed comparison.
double Spacing(const talv::TransducerArray& array)
{
    // The pointer form of the cast gives null on a mismatch, where the reference form would throw.
    const auto* linear = dynamic_cast<const talv::ArrayLinear*>(&array);
    return linear ? linear->ElemHorSpacing() : -1.0;
}

using Check = std::function<void(const ArrayPair&, const talv::config::Config&)>;

// One row of the set-up table. Rows are filled by position, so the order of the fields matters: a
// row may stop early and take the defaults, but to reach a later field it must give an empty {}
// for each one it skips.
struct SArrayCase
{
    const char* m_Name;
    std::string m_Text;
    // When true, the projector must build as well, or the run of the table stops there.
    bool m_bReceiver; // set up the receiver array after the projector array
    // The expected result of the last set-up made: the receiver's if m_bReceiver is true,
    // otherwise the projector's.
    bool m_bBuilt;
    std::vector<SLogged> m_Logs = {};
    std::vector<std::string> m_NotLogged = {}; // no entry of any kind contains these
    // Keys with the values they must hold after set-up, used for defaults that are written back,
    // such as an element spacing of 0.01 taken from the element width.
    std::vector<SWritten> m_Written = {};
    // Keys that must not exist after set-up. This shows that a default was used silently, or that
    // a value given under a short name such as pos was not copied to the long one.
    std::vector<std::string> m_Absent = {};
    // Further checks on the arrays and the configuration. It is called only after a successful
    // build, so it may dereference the arrays that the row set up; an empty one is skipped.
    Check m_Check = {};
    // Last because nearly all rows are imaging runs; a row for another run type has to fill in
    // every field before it.
    std::uint32_t m_Type = IMAGING;
};

// Each row gets its own log capture, configuration and arrays, so nothing written back or logged
// by one row can satisfy or spoil another.
void RunCases(const std::vector<SArrayCase>& cases)
{
    for (const SArrayCase& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        LogCapture log;
        // The same object goes to ArrayPair and to the checks below. With a separate copy, the
        // checks on written and absent keys would look at a configuration that set-up never
        // touched.
        auto config = SharedConfigFromText(c.m_Text);
        ArrayPair arrays(config, c.m_Type);
        bool built = arrays.SetupProjectorArray(true);
        if (c.m_bReceiver)
        {
            // A fatal check, since a receiver result means nothing without its projector. It
            // returns from RunCases, so the rows after this one are not run either.
            ASSERT_TRUE(built);
            built = arrays.SetupReceiverArray(true);
        }
        EXPECT_EQ(built, c.m_bBuilt);
        // The expected outcome is passed along with the expected entries, so that errors are
        // judged against both. A row can therefore succeed and still list an error, as the one
        // with the unreadable projector position does.
        ExpectErrors(log, c.m_bBuilt, c.m_Logs);
        ExpectLogged(log, c.m_Logs, c.m_Name);
        for (const std::string& text : c.m_NotLogged)
        {
            // Count takes one kind at a time, so the text is looked for under each of the four
            // kinds. A note that turned into a warning would still be caught.
            for (eLogType kind : {eLogType::Normal, eLogType::Note, eLogType::Warning, eLogType::Error})
                EXPECT_EQ(log.Count(kind, text), 0) << text;
        }
        ExpectWritten(*config, c.m_Written, c.m_Name);
        for (const std::string& key : c.m_Absent)
            EXPECT_FALSE(config->KeyExists(key)) << key;
        // The result is tested first because after a failed set-up the array pointers may be null,
        // and the checks dereference them without looking.
        if (built && c.m_Check)
            c.m_Check(arrays, *config);
    }
}

} // namespace

TEST(GetTransAngles, SideBearingAndDepressionTable)
{
    struct SAngles
    {
        // Used twice: as the name of the group inside sonars and as the argument that tells the
        // reader which group to read.
        const char* m_Kind;
        const char* m_Keys;
        std::optional<eSonarSide> m_Side; // empty: refused
        // Both angles are in degrees. Refused rows hold 0 here, which is not compared with
        // anything.
        double m_Bearing;
        double m_Depression;
        SLogged m_Log;
    };
    // The accepted rows fix the mapping from side to bearing: starboard is -90°, port is 90°,
    // forward and down are 0°. Down also sets the depression to 90°, so the 30 given in the first
    // row has no effect and the second row needs no depression at all. Side names are matched
    // without regard to case, stbd and down are accepted as short forms, and de may stand for
    // depression. With a bearing instead of a side, the side reported is eSideAngles.
    const SAngles cases[] = {
        {"projector",
         R"(side = "Downward"; depression = 30.0;)",
         talv::eSideDownward,
         0.0,
         90.0,
         {eLogType::Normal, "Projector bearing/depression angles set to 0° and 90°"}},
        {"receiver",
         R"(side = "down";)",
         talv::eSideDownward,
         0.0,
         90.0,
         {eLogType::Normal, "Receiver bearing/depression angles set to 0° and 90°"}},
        {"projector",
         R"(side = "STBD"; de = 20.0;)",
         talv::eSideStarboard,
         -90.0,
         20.0,
         {eLogType::Normal, "Projector bearing/depression angles set to -90° and 20°"}},
        {"receiver",
         R"(side = "starboard"; depression = 15.0;)",
         talv::eSideStarboard,
         -90.0,
         15.0,
         {eLogType::Normal, "Receiver bearing/depression angles set to -90° and 15°"}},
        {"receiver",
         R"(side = "Port"; depression = "10 deg";)",
         talv::eSidePort,
         90.0,
         10.0,
         {eLogType::Normal, "Receiver bearing/depression angles set to 90° and 10°"}},
        {"projector",
         R"(side = "forward"; depression = 5.0;)",
         talv::eSideForward,
         0.0,
         5.0,
         {eLogType::Normal, "Projector bearing/depression angles set to 0° and 5°"}},
        {"projector",
         R"(bearing = "45 deg"; depression = 5.0;)",
         talv::eSideAngles,
         45.0,
         5.0,
         {eLogType::Normal, "Projector bearing/depression angles set to 45° and 5°"}},
        // A side of the wrong form is refused, though bearing and depression are given.
        {"projector",
         R"(side = 3; bearing = 10.0; depression = 5.0;)",
         std::nullopt,
         0,
         0,
         {eLogType::Error, WrongForm("sonars.projector.side", "3")}},
        {"receiver",
         R"(side = "port";)",
         std::nullopt,
         0,
         0,
         {eLogType::Error, "Receiver depression must be specified (sonars.receiver.depression)"}},
        {"projector",
         R"(side = "stbd"; bearing = 10.0; depression = 5.0;)",
         std::nullopt,
         0,
         0,
         {eLogType::Error, "Both projector bearing and side cannot be specified (sonars.projector.bearing, "
                           "sonars.projector.side)"}},
        {"projector",
         R"(bearing = 10.0;)",
         std::nullopt,
         0,
         0,
         {eLogType::Error, "Projector bearing and depression must be specified (or use side key) "
                           "(sonars.projector.depression)"}},
        {"receiver",
         R"(depression = 10.0;)",
         std::nullopt,
         0,
         0,
         {eLogType::Error,
          "Receiver bearing and depression must be specified (or use side key) (sonars.receiver.bearing)"}},
        {"projector",
         R"(side = "aft"; depression = 5.0;)",
         std::nullopt,
         0,
         0,
         {eLogType::Error, "Projector side aft is not valid (sonars.projector.side); the sides are \"down\", "
                           "\"starboard\", \"port\", \"forward\""}},
        {"receiver",
         R"(bearing = true; depression = 5.0;)",
         std::nullopt,
         0,
         0,
         {eLogType::Error, WrongForm("sonars.receiver.bearing", "true")}},
        {"projector",
         R"(side = "port"; depression = [5.0];)",
         std::nullopt,
         0,
         0,
         {eLogType::Error, WrongForm("sonars.projector.depression", "a list of 1")}},
        // A side or an angle given but unreadable ends the set-up on its own refusal, never also said
        // missing (checked below for every refusal of a value given).
        {"projector",
         R"(side = "port"; depression = "deep";)",
         std::nullopt,
         0,
         0,
         {eLogType::Error,
          "Configuration file - sonars.projector.depression = \"deep\" is given but cannot be read"}},
        {"receiver",
         R"(side = "starboard"; de = "steep";)",
         std::nullopt,
         0,
         0,
         {eLogType::Error,
          "Configuration file - sonars.receiver.de = \"steep\" is given but cannot be read"}},
        {"receiver",
         R"(bearing = "east"; depression = 5.0;)",
         std::nullopt,
         0,
         0,
         {eLogType::Error,
          "Configuration file - sonars.receiver.bearing = \"east\" is given but cannot be read"}},
        {"projector",
         R"(bearing = 10.0; depression = true;)",
         std::nullopt,
         0,
         0,
         {eLogType::Error, WrongForm("sonars.projector.depression", "true")}},
    };
    for (const SAngles& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_Kind) + ": " + c.m_Keys);
        LogCapture log;
        const auto config =
            SharedConfigFromText(std::string("sonars = { ") + c.m_Kind + " = { " + c.m_Keys + " }; };");
        // Values that a refusal must leave in place.
        VerAngle depression(-1.0);
        // Differs from the -1.0 of the depression, so that a mix-up of the two angles would also
        // be noticed.
        HorAngle bearing(-2.0);
        // A side that no row expects, so a successful read that forgot to set the side would fail
        // the comparison.
        eSonarSide side = talv::eSidePortStarboard;
        // Depression comes before bearing in this call, the reverse of the order in the table and
        // in the log text.
        const bool ok = talv::ReadTransAngles(config.get(), c.m_Kind, depression, bearing, side);
        EXPECT_EQ(ok, c.m_Side.has_value());
        EXPECT_TRUE(log.Has(c.m_Log.first, c.m_Log.second));
        // Taken from the row's expected text, so a new row with this kind of refusal gets the
        // stricter checks without a flag of its own.
        const bool unreadable = c.m_Log.second.find("is given but cannot be read") != std::string::npos;
        if (unreadable)
        {
            EXPECT_EQ(log.Count(eLogType::Error, "must be specified"), 0);
            // Exactly one entry: a value that is looked up more than once must not be reported
            // more than once.
            EXPECT_EQ(log.Count(eLogType::Error, c.m_Log.second), 1);
        }
        if (ok)
        {
            EXPECT_EQ(side, *c.m_Side);
            // Compared exactly, so a text such as "45 deg" must come back as 45 without rounding
            // on the way through radians.
            EXPECT_EQ(bearing.deg(), c.m_Bearing);
            EXPECT_EQ(depression.deg(), c.m_Depression);
            // The conversion to radians may round, so a few units in the last place are allowed.
            // For example, 90° must give about 1.5708.
            EXPECT_DOUBLE_EQ(depression.rad(), c.m_Depression * 3.141592653589793 / 180.0);
        }
        else
        {
            // On refusal the reader must not leave a half-finished result, even when one of the
            // values was readable, such as the bearing of 10 in the row whose depression is true.
            EXPECT_EQ(depression.deg(), -1.0);
            EXPECT_EQ(bearing.deg(), -2.0);
            EXPECT_EQ(side, talv::eSidePortStarboard);
        }
    }
}

TEST(SetupArrays, TableOfConfigurations)
{
    // The rows name files relative to the working folder: bp.txt is written there, while none.txt
    // and no/such/folder must not exist there. The folder is declared before the change of working
    // folder, so it is destroyed after it.
    talv::test::TempFolder tmp;
    talv::test::ScopedWorkingFolder cwd(tmp.path());

    // Leaves out the leading word, so the text matches the entry of either array.
    const std::string angleLog = "bearing/depression angles set to";
    // The platform places the arrays: a missing array position is written back without a note.
    const std::string positionNote = "position not specified";
    // A piece of lambdaNote without its numbers, so rows that expect no note reject it for any
    // spacing or wavelength.
    const std::string spacingNote = "ideal spacing for SAS";
    // For rows where no usable projector position is given: the array must sit at the origin and
    // the key must now hold the origin too. The call to eval() turns Eigen's zero expression into
    // a plain vector for the comparison.
    const auto zero = [](const ArrayPair& e, const talv::config::Config& c)
    {
        EXPECT_EQ(e.Projectors()->Position(), Eigen::Vector3d::Zero());
        EXPECT_EQ(c.GetKeyVector3D("sonars.projector.position"), Eigen::Vector3d::Zero().eval());
    };
    // Makes a check for one expected spacing. The value is captured by copy because the parameter
    // no longer exists when RunCases calls the check.
    const auto projectorSpacing = [](double expected)
    {
        return [expected](const ArrayPair& e, const talv::config::Config&)
        { EXPECT_EQ(Spacing(*e.Projectors()), expected); };
    };
    // A linear receiver of 32 elements behind an omnidirectional projector, looking to starboard.
    const auto linearReceiver = [&](const std::string& spacing)
    { return Sonars(OMNI, RECV + STBD + R"(model = "Linear Rectangular"; num_elem_hor = 32; )" + spacing); };
    // 100 kHz in water of 1500 m/s: a wavelength of 0.015 m.
    const std::string lambdaNote = fmt::format("Element spacing of {}m is greater than λ/2 ideal spacing for "
                                               "SAS (λ = {}m)",
                                               UnitsSI(0.02), UnitsSI(1500.0 / 100000.0));
    // Beam-pattern keys given inline instead of in a file. Set-up looks for either filename or
    // min_angle, and without both it reports that the key was not found.
    const std::string pattern = "beampattern = { min_angle = -90.0; max_angle = 90.0; "
                                "di_horizontal = [0.5, 1.0, 0.5]; di_vertical = [0.25, 1.0, 0.25]; };";

    // Several rows sit on either side of a limit. Four elements 10000 m apart span 3 x 10000 =
    // 30000 m and are refused, while two span exactly 10000 m and are accepted. 65537 x 1 elements
    // is one more than the 65536 allowed. Half of the 0.015 m wavelength is 0.0075 m: a receiver
    // spacing of exactly that is not noted, but 0.02 m is. A spacing is judged only where there is
    // a second element, so a single row accepts a vertical spacing of -1.
    const std::vector<SArrayCase> cases = {
        {"a single omnidirectional projector reads no orientation key",
         Sonars(PROJ + R"(model = "Single Omni"; side = "sideways";)"),
         false,
         true,
         {},
         {angleLog, positionNote},
         {},
         {},
         [&](const ArrayPair& e, const talv::config::Config& c)
         {
             zero(e, c);
             EXPECT_EQ(e.Projectors()->Name(), "Single");
             // The side in this row, "sideways", is not a valid one. The build succeeds with both
             // angles at zero because the key is not read for this model.
             EXPECT_EQ(e.Projectors()->Depression().deg(), 0.0);
             EXPECT_EQ(e.Projectors()->Bearing().deg(), 0.0);
         }},
        {"a single rectangular projector needs its orientation",
         Sonars(PROJ + R"(model = "Single Rectangular";)"),
         false,
         false,
         {{eLogType::Error, "Projector bearing and depression must be specified (or use side key) "
                            "(sonars.projector.bearing)"}}},
        {"a projector looking down ignores its depression key",
         Sonars(PROJ + R"(model = "Single Rectangular"; side = "DOWNWARD"; depression = 30.0;)"),
         false,
         true,
         {{eLogType::Normal, "Projector bearing/depression angles set to 0° and 90°"}},
         {},
         {},
         {},
         [](const ArrayPair& e, const talv::config::Config&)
         {
             // The side decides: 90°, not the 30 in the configuration.
             EXPECT_EQ(e.Projectors()->Depression().deg(), 90.0);
             EXPECT_EQ(e.Projectors()->Bearing().deg(), 0.0);
             EXPECT_EQ(e.Projectors()->Side(), talv::eSideDownward);
         }},
        {"no projector model",
         Sonars(PROJ),
         false,
         false,
         {{eLogType::Error, "Projector type must be specified (sonars.projector.model)"}}},
        {"a linear projector of one column takes the element width silently",
         Sonars(PROJ + STBD + R"(model = "Linear Rectangular"; num_elem_hor = 1;)"),
         false,
         true,
         {},
         {"horizontal spacing not specified"},
         {},
         {"sonars.projector.elem_spacing_hor"},
         projectorSpacing(0.01)},
        {"a linear projector of two columns notes the width and writes it back",
         Sonars(PROJ + STBD + R"(model = "Linear Rectangular"; num_elem_hor = 2;)"),
         false,
         true,
         {{eLogType::Note,
           fmt::format("Configuration file - Projector element horizontal spacing not specified. "
                       "Using default of element width: {}m",
                       UnitsSI(0.01))}},
         {},
         {{"sonars.projector.elem_spacing_hor", 0.01}},
         {},
         projectorSpacing(0.01)},
        {"one row ignores the vertical spacing",
         Sonars(PROJ + STBD + R"(model = "Linear Rectangular"; num_elem_hor = 2; elem_spacing_hor = "5 mm";
             num_elem_ver = 1; elem_spacing_ver = -1.0;)"),
         false,
         true,
         {},
         {"spacing not specified"},
         {},
         {},
         projectorSpacing(0.005)},
        {"two rows without a vertical spacing take the element height",
         Sonars(PROJ + STBD + R"(model = "Linear Rectangular"; num_elem_hor = 2; elem_spacing_hor = 0.01;
             num_elem_ver = 2;)"),
         false,
         true,
         {{eLogType::Note,
           fmt::format("Configuration file - Projector element vertical spacing not specified. "
                       "Using default of element height: {}m",
                       UnitsSI(0.02))}},
         {},
         {{"sonars.projector.elem_spacing_ver", 0.02}}},
        {"two rows with a negative vertical spacing",
         Sonars(PROJ + STBD + R"(model = "Linear Rectangular"; num_elem_hor = 2; num_elem_ver = 2;
             elem_spacing_ver = -1.0;)"),
         false,
         false,
         {{eLogType::Error,
           fmt::format("Configuration file - Projector element vertical spacing of {}m invalid - above 0 m "
                       "(sonars.projector.elem_spacing_ver)",
                       UnitsSI(-1.0))}}},
        {"a zero horizontal spacing",
         Sonars(PROJ + STBD + R"(model = "Linear Rectangular"; num_elem_hor = 4; elem_spacing_hor = 0;)"),
         false,
         false,
         {{eLogType::Error,
           fmt::format("Configuration file - Projector element horizontal spacing of {}m invalid - above 0 m "
                       "(sonars.projector.elem_spacing_hor)",
                       UnitsSI(0.0))}}},
        {"four elements 10 km apart span 30 km",
         Sonars(PROJ + STBD + R"(model = "Linear Rectangular"; num_elem_hor = 4; elem_spacing_hor = 1e4;)"),
         false,
         false,
         {{eLogType::Error,
           "Projector array - 4 horizontal elements 10000 m apart span 30000 m; at most 10000 m "
           "(sonars.projector.elem_spacing_hor)"}}},
        {"two elements 10 km apart span exactly the bound",
         Sonars(PROJ + STBD + R"(model = "Linear Rectangular"; num_elem_hor = 2; elem_spacing_hor = 1e4;)"),
         false,
         true,
         {}},
        {"more elements than an array may hold",
         Sonars(PROJ + STBD + R"(model = "Linear Rectangular"; num_elem_hor = 65537;)"),
         false,
         false,
         {{eLogType::Error, "Linear array - 65537 x 1 elements is 65537; at most 65536 "
                            "(sonars.projector.num_elem_hor, sonars.projector.num_elem_ver)"}}},
        {"a given projector position is used and not noted",
         Sonars(PROJ + STBD + R"(model = "Single Rectangular"; pos = [1.0, 2.0, 3.0];)"),
         false,
         true,
         {},
         {"position not specified"},
         {},
         {"sonars.projector.position"},
         [](const ArrayPair& e, const talv::config::Config&)
         { EXPECT_EQ(e.Projectors()->Position(), Eigen::Vector3d(1.0, 2.0, 3.0)); }},
        {"a projector position of the wrong form is refused and replaced",
         Sonars(PROJ + STBD + R"(model = "Single Rectangular"; position = "here";)"),
         false,
         true,
         {{eLogType::Error, WrongForm("sonars.projector.position", "\"here\"")}},
         {positionNote},
         {},
         {},
         zero},
        {"the receiver position is written back when missing, without a note",
         Sonars(OMNI, RECV + R"(model = "Single Rectangular"; side = "port"; depression = 10.0;)"),
         true,
         true,
         {{eLogType::Normal, "Receiver array position set to (0, 0, 0)"}},
         {"position not specified"},
         {},
         {},
         [](const ArrayPair& e, const talv::config::Config& c)
         {
             // The row gives no receiver position, so this key exists only because set-up wrote
             // it.
             EXPECT_EQ(c.GetKeyVector3D("sonars.receiver.position"), Eigen::Vector3d::Zero().eval());
             EXPECT_EQ(e.Receivers()->Frequency(), 100000.0);
             EXPECT_EQ(e.Receivers()->Bandwidth(), 20000.0);
             EXPECT_EQ(e.Receivers()->Side(), talv::eSidePort);
             // Port is the positive side; the same keys with starboard would give -90.
             EXPECT_EQ(e.Receivers()->Bearing().deg(), 90.0);
         }},
        {"a given receiver position is written back unchanged",
         Sonars(OMNI, RECV + STBD + R"(model = "Single Rectangular"; position = [1.5, -2.0, 3.0];)"),
         true,
         true,
         {{eLogType::Normal, "Receiver array position set to (1.5, -2, 3)"}},
         {},
         {},
         {},
         [](const ArrayPair& e, const talv::config::Config& c)
         {
             // The key and the array are both checked, since writing the position back must change
             // neither its values nor the order of its axes.
             EXPECT_EQ(c.GetKeyVector3D("sonars.receiver.position"), Eigen::Vector3d(1.5, -2.0, 3.0));
             EXPECT_EQ(e.Receivers()->Position(), Eigen::Vector3d(1.5, -2.0, 3.0));
         }},
        {"a receiver to port without depression",
         Sonars(OMNI, RECV + R"(model = "Single Rectangular"; side = "port";)"),
         true,
         false,
         {{eLogType::Error, "Receiver depression must be specified (sonars.receiver.depression)"}}},
        {"a receiver spacing above half a wavelength is noted in imaging runs",
         linearReceiver("elem_spacing_hor = 0.02;"),
         true,
         true,
         {{eLogType::Note, lambdaNote}}},
        {"time-series runs do not check the spacing",
         linearReceiver("elem_spacing_hor = 0.02;"),
         true,
         true,
         {},
         {spacingNote},
         {},
         {},
         {},
         TIME_SERIES},
        // Omega-k samples the track at the phase centres and needs elements wider than λ/2; the
        // phase-shift beamformer forms beams across the elements, where λ/2 matters.
        {"an image formed by omega-k does not check the spacing",
         linearReceiver("elem_spacing_hor = 0.02;") +
             "postprocess = { beamform = true; beamformer = { type = \"OmegaK\"; }; };",
         true,
         true,
         {},
         {spacingNote}},
        {"an image formed by the phase-shift beamformer checks it",
         linearReceiver("elem_spacing_hor = 0.02;") +
             "postprocess = { beamform = true; beamformer = { type = \"phase\"; }; };",
         true,
         true,
         {{eLogType::Note, lambdaNote}}},
        {"a spacing of exactly half a wavelength is not noted",
         linearReceiver("elem_spacing_hor = 0.0075;"),
         true,
         true,
         {},
         {spacingNote}},
        {"a receiver without element counts", Sonars(OMNI, RECV + STBD + R"(model = "Linear Rectangular";)"),
         true, false},
        {"user elements without beam-pattern keys",
         Sonars(PROJ + STBD + R"(model = "Single User";)"),
         false,
         false,
         {{eLogType::Error,
           "Configuration file - Projector user beampattern key not found "
           "(sonars.projector.beampattern.filename or sonars.projector.beampattern.min_angle)"}}},
        {"user elements with beam-pattern keys", Sonars(PROJ + STBD + R"(model = "Single User";)" + pattern),
         false, true},
        {"user receiver elements with a missing beam-pattern file",
         Sonars(OMNI, RECV + STBD + R"(model = "Single User"; beampattern = { filename = "none.txt"; };)"),
         true,
         false,
         {},
         {"user beampattern key not found"}},
        {"a user receiver array of one element is spaced by its width",
         Sonars(OMNI, RECV + R"(model = "User Rectangular"; position = ([0.0, 0.0, 1.0, 10.0, -90.0]);)"),
         true,
         true,
         {},
         {},
         {},
         {},
         [](const ArrayPair& e, const talv::config::Config&)
         {
             // The element spacing is read through the derived type, so the cast also proves that
             // this model built a user array.
             const auto* user = dynamic_cast<const talv::ReceiverArrayUser*>(e.Receivers().get());
             ASSERT_NE(user, nullptr);
             // A single element has no neighbour to measure to, so the spacing falls back to the
             // elem_width of 0.005 in RECV.
             EXPECT_EQ(user->ElemHorSpacing(), 0.005);
             // The orientation is the first element's.
             EXPECT_EQ(e.Receivers()->Depression().deg(), 10.0);
             // Each entry of the position list holds x, y, z, depression and bearing in that
             // order, so 10 is the depression and -90 the bearing. That is why this row needs no
             // side or depression key.
             EXPECT_EQ(e.Receivers()->Bearing().deg(), -90.0);
         }},
        {"a user receiver array is spaced by its first two elements",
         Sonars(OMNI, RECV + R"(model = "User Rectangular";
             position = ([0.0, 0.0, 1.0, 10.0, -90.0], [0.0, 0.3, 1.4, 10.0, -90.0]);)"),
         true,
         true,
         {},
         {},
         {},
         {},
         [](const ArrayPair& e, const talv::config::Config&)
         {
             const auto* user = dynamic_cast<const talv::ReceiverArrayUser*>(e.Receivers().get());
             // A fatal check inside a lambda leaves only the lambda, so the remaining rows still
             // run.
             ASSERT_NE(user, nullptr);
             // The elements are at (0, 0, 1) and (0, 0.3, 1.4). The distance is taken in space, so
             // the height difference of 0.4 counts although the value is called a horizontal
             // spacing. Two elements at one place would give zero, and the next row shows that
             // this is refused.
             EXPECT_DOUBLE_EQ(user->ElemHorSpacing(), 0.5); // sqrt(0.3^2 + 0.4^2)
         }},
        {"a user receiver array with two elements at one place",
         Sonars(OMNI, RECV + R"(model = "User Rectangular";
             position = ([0.0, 0.0, 1.0, 10.0, -90.0], [0.0, 0.0, 1.0, 10.0, -90.0]);)"),
         true, false},
        {"a beam-pattern dump that cannot be written fails the set-up",
         Sonars(OMNI + R"( beampattern_output_file = "no/such/folder/bp.txt";)"), false, false},
        {"a beam-pattern dump",
         Sonars(OMNI + R"( beampattern_output_file = "bp.txt";)"),
         false,
         true,
         {},
         {},
         {},
         {},
         [&](const ArrayPair&, const talv::config::Config&)
         { EXPECT_GT(std::filesystem::file_size(tmp.path() / "bp.txt"), 0u); }},
    };
    // The checks refer to locals of this test, such as zero and tmp, so the table has to be run
    // before they go out of scope.
    RunCases(cases);
}

TEST(SetupArrays, ReceiverNeedsTheProjectorArray)
{
    LogCapture log;
    // The keys are those of a complete projector and receiver, so the missing projector set-up is
    // the only reason left for a refusal.
    ArrayPair arrays(SharedConfigFromText(Sonars(OMNI, RECV + STBD + R"(model = "Single Rectangular";)")),
                     IMAGING);
    EXPECT_FALSE(arrays.SetupReceiverArray(true));
    EXPECT_TRUE(log.HasError("Receiver array - The projector array must be set up first"));
    // A refused set-up must not leave a partly built receiver array behind.
    EXPECT_EQ(arrays.Receivers(), nullptr);
}
