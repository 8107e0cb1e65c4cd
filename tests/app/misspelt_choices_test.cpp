// A name misspelt in a shipped example, one row for every kind of key that chooses among names: the
// run ends at set-up with exit code 4 and one message that names the key, the text given, every name
// the key accepts and, when one is close, the name meant; where the factory names the model it does not
// make, its entry comes first.

#include "BellhopFolder.h"
#include "ProgramRunner.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using talv::test::EditedExample;
using talv::test::ErrorEntries;
using talv::test::ExampleEdits;
using talv::test::RunProgram;
using talv::test::SBellhopFolder;
using talv::test::TempFolder;

namespace
{

// One row of the table: the shipped example to start from, the edits that put the wrong name in
// it, and the refusal expected in return. Rows are brace-initialised in field order, so a field
// added or moved here shifts the meaning of each row. m_Files comes last and has a default, which
// lets a row that needs no further file stop after its message.
struct SChoiceCase
{
    // Also becomes the name of the row's test once each character that is no letter or digit is
    // turned into '_'. GoogleTest wants these names unique and not empty, so two kinds that differ
    // only in punctuation, such as "bottom type" and "bottom-type", would clash.
    const char* m_Kind;
    const char* m_Example;
    // Pairs of a text to find and its replacement. The text to find carries neighbours where the
    // value alone would not tell which key is meant: the bottom model's edit runs on to the "type"
    // of the next line, because the surface of the same example has the model "TR9407" too.
    ExampleEdits m_Edits;
    // Compared for equality, so the order of the names, the punctuation and the closing hint all
    // count. A row whose text is close to no accepted name ends without "did you mean": "Layered"
    // against "Constant" is one.
    std::string m_Message; // the whole refusal
    // Other files the run reads: name and content.
    std::vector<std::pair<const char*, const char*>> m_Files = {};
};

// The full list in the order the message gives it. The small-slope row spells out its own eight
// names instead, and its "Clay" is in this list: that row tests a known sediment the chosen model
// does not take, not a misspelling, and so expects no hint.
const std::string kSediments =
    "\"Rough Rock\", \"Rock\", \"Cobble\", \"Sandy Gravel\", \"Very Coarse Sand\", \"Muddy Sandy Gravel\", "
    "\"Coarse Sand\", \"Gravelly Muddy Sand\", \"Medium Sand\", \"Muddy Gravel\", \"Fine Sand\", \"Muddy "
    "Sand\", "
    "\"Very Fine Sand\", \"Clayey Sand\", \"Coarse Silt\", \"Sandy Silt\", \"Medium Silt\", \"Sandy Mud\", "
    "\"Fine Silt\", \"Sandy Clay\", \"Very Fine Silt\", \"Silty Clay\", \"Clay\"";

// Each array kind followed by each element kind.
const std::string kArrayModels =
    "\"Single Omni\", \"Single Rectangular Continuous\", \"Single Rectangular\", \"Single User\", "
    "\"Linear Omni\", \"Linear Rectangular Continuous\", \"Linear Rectangular\", \"Linear User\", "
    "\"User Omni\", \"User Rectangular Continuous\", \"User Rectangular\", \"User User\"";

// Gives the one table that the index range, the test names and the test body all read, so an index
// means the same row in each of them.
const std::vector<SChoiceCase>& ChoiceCases()
{
    // Built on the first call and kept. A key the example already sets is misspelt in place; one
    // it lacks is put in beside a text it does hold, as "calc = {" becomes the new group followed
    // by "calc = {". A row may need a second edit before its key is read at all, as the altimetry
    // row does. An array model is reported in two ways: "Single Rectangualr" gives "Projector
    // Rectangualr" as the model not made, while the hint offers the full "Single Rectangular".
    static const std::vector<SChoiceCase> cases = {
        {"simulation type",
         "imaging.cfg",
         {{"type = \"Imaging\";", "type = \"Imagng\";"}},
         "Could not determine simulation type from configuration file (simulation.type = \"Imagng\"); the "
         "types are \"Ray Trace\", \"Eigenray\", \"Transmission Loss\", \"TL\", \"Imaging\", \"Time "
         "Series\"; did "
         "you "
         "mean \"Imaging\"?"},
        {"sonar-system preset",
         "imaging.cfg",
         {{"calc = {", "system = \"Demo Sonr\";\ncalc = {"}},
         "Unknown system of Demo Sonr (system); the systems are \"Demo Sonar\"; did you mean \"Demo Sonar\"?",
         {{"systems/demo.cfg", "system_name = \"Demo Sonar\";\n"}}},
        {"bottom model",
         "imaging.cfg",
         {{"model = \"TR9407\";\n    type", "model = \"Lambertain\";\n    type"}},
         "Bottom model \"Lambertain\" does not exist. Valid models are BOUNCE, Dead, Lambertian, Mirror, SSA "
         "Continuous, SSA, TR9407 Continuous, and TR9407 (environment.bottom.model); did you mean "
         "\"Lambertian\"?"},
        {"bottom type",
         "imaging.cfg",
         {{"type = \"Fine Sand\";", "type = \"Fine Snad\";"}},
         "Bottom - Type \"Fine Snad\" does not exist (environment.bottom.type); the types are " + kSediments +
             "; did you mean \"Fine Sand\"?"},
        // The small-slope model takes eight of the sediments: another is named as not its own.
        {"bottom type of a model that takes some",
         "imaging.cfg",
         {{"model = \"TR9407\";\n    type = \"Fine Sand\";", "model = \"SSA\";\n    type = \"Clay\";"}},
         "Bottom - Type \"Clay\" does not exist for the SSA model (environment.bottom.type); the types are "
         "\"Rough "
         "Rock\", \"Rock\", \"Cobble\", \"Sandy Gravel\", \"Coarse Sand\", \"Medium Sand\", \"Fine Sand\", "
         "\"Medium Silt\""},
        {"surface model",
         "imaging.cfg",
         {{"surface = { model = \"TR9407\";", "surface = { model = \"Miror\";"}},
         "Factory - Could not create a surface (\"Miror\" does not exist) (environment.surface.model); the "
         "models are "
         "\"Dead\", \"Mirror\", \"TR9407\", \"TR9407 Continuous\"; did you mean \"Mirror\"?"},
        {"bathymetry model",
         "imaging.cfg",
         {{"bathymetry = { model = \"Flat\";", "bathymetry = { model = \"Flta\";"}},
         "Bathymetry model \"Flta\" does not exist. Valid models are Flat, Perlin, Sine, and User "
         "(environment.bottom.bathymetry.model); did you mean \"Flat\"?"},
        // The sea surface's height field is read when the run hears the surface.
        {"altimetry model",
         "imaging.cfg",
         {{"surface_reverb = false;", "surface_reverb = true;"},
          {"wind = 3.0; };", "wind = 3.0; altimetry = { model = \"Sien\"; }; };"}},
         "Factory - Could not create altimetry (\"Sien\" does not exist) "
         "(environment.surface.altimetry.model); "
         "the models are \"Flat\", \"Sine\"; did you mean \"Sine\"?"},
        {"environment model",
         "imaging.cfg",
         {{"ssp = { ssp = 1500.0; };", "ssp = { ssp = 1500.0; }; model = \"Layered\";"}},
         "Configuration file - Environment model \"Layered\" does not exist (environment.model); the models "
         "are "
         "\"Constant\""},
        {"grid",
         "imaging.cfg",
         {{"ssp = { ssp = 1500.0; };", "ssp = { ssp = 1500.0; }; grid = \"FakeGird\";"}},
         "Configuration file - Grid \"FakeGird\" does not exist (environment.grid); the grids are "
         "\"FakeGrid\"; "
         "did "
         "you mean \"FakeGrid\"?"},
        {"reverberation mode",
         "imaging.cfg",
         {{"reverb_mode = \"accurate\";", "reverb_mode = \"accuratex\";"}},
         "Bottom reverberation - \"accuratex\" is not one of the modes (environment.bottom.reverb_mode); the "
         "modes "
         "are \"fast\", \"accurate\"; did you mean \"accurate\"?"},
        {"propagation model",
         "imaging.cfg",
         {{"model = \"Geometric\";", "model = \"Geometirc\";"}},
         "Factory - Could not create a propagator (\"Geometirc\" does not exist) (propagation.model); the "
         "models "
         "are "
         "\"Bellhop\", \"Bellhop3D\", \"Geometric\"; did you mean \"Geometric\"?"},
        {"eigenray tables",
         "imaging.cfg",
         {{"eigenrays = \"1D\";", "eigenrays = \"3D\";"}},
         "Invalid propagation.eigenrays key of 3D (propagation.eigenrays); the modes are \"None\", \"1D\", "
         "\"2D\"; "
         "did you mean \"1D\"?"},
        {"Bellhop beams",
         "tl-bellhop.cfg",
         {{"beams = \"Gaussian\";", "beams = \"Gausian\";"}},
         "Bellhop - \"Gausian\" is not one of the beam types (propagation.bellhop.beams); the beam types are "
         "\"hat "
         "Cartesian\", \"hat ray\", \"Gaussian\"; did you mean \"Gaussian\"?"},
        // The eigenray example run as a transmission-loss run: the type is written exactly.
        {"transmission-loss type",
         "eigenray.cfg",
         {{"type = \"Eigenray\";", "type = \"TL\";"},
          {"log = { file = \"eigenray.log\"; };",
           "log = { file = \"eigenray.log\"; }; tl = { type = \"Coherent\"; dimension = 1; };"}},
         "Transmission Loss - \"Coherent\" is not one of the types (tl.type); the types are \"coherent\", "
         "\"incoherent\", \"semicoherent\", \"semi-coherent\", written exactly so; did you mean "
         "\"coherent\"?"},
        {"occlusion model",
         "imaging.cfg",
         {{"calc = {", "occlusion = { model = \"Embre\"; };\ncalc = {"}},
         "Factory - Could not create occlusion checker (\"Embre\" does not exist) (occlusion.model); the "
         "models "
         "are "
         "\"Embree\", \"None\", \"Standard\"; did you mean \"Embree\"?"},
        {"element model",
         "ray-trace.cfg",
         {{"model = \"Omni\";", "model = \"Omin\";"}},
         "Projector model \"Omin\" does not exist (sonars.projector.model); the models are \"Omni\", "
         "\"Rectangular "
         "Continuous\", \"Rectangular\", \"User\"; did you mean \"Omni\"?"},
        {"projector array model",
         "imaging.cfg",
         {{"model = \"Single Rectangular\";", "model = \"Single Rectangualr\";"}},
         "Factory - Could not create a transducer (\"Projector Rectangualr\" does not exist) "
         "(sonars.projector.model = \"Single Rectangualr\"); the models are " +
             kArrayModels + "; did you mean \"Single Rectangular\"?"},
        {"receiver array model",
         "time-series.cfg",
         {{"model = \"Linear Omni\";", "model = \"Linear Omin\";"}},
         "Factory - Could not create a transducer (\"Receiver Omin\" does not exist) (sonars.receiver.model "
         "= "
         "\"Linear Omin\"); the models are " +
             kArrayModels + "; did you mean \"Linear Omni\"?"},
        {"array side",
         "imaging.cfg",
         {{"side = \"starboard\";", "side = \"starbaord\";"}},
         "Projector side starbaord is not valid (sonars.projector.side); the sides are \"down\", "
         "\"starboard\", "
         "\"port\", \"forward\"; did you mean \"starboard\"?"},
        {"transmit signal",
         "imaging.cfg",
         {{"signal = \"LFM\";", "signal = \"LMF\";"}},
         "Signal - \"LMF\" is not a transmit signal (sonars.projector.signal); the signals are \"Continuous "
         "wave\", \"CW\", \"Delta\", \"Gaussian\", \"HFM\", \"LFM\", \"LogFM\", \"QPSK\", \"QuadFM\", "
         "\"Ricker\", "
         "\"Swept-sine\", \"User\"; did you mean \"LFM\"?"},
        {"chirp direction",
         "time-series.cfg",
         {{"signal = \"LFM\";", "signal = \"LFM\"; chirp_direction = \"dwn\";"}},
         "Signal - \"dwn\" is not one of the directions (sonars.projector.chirp_direction); the directions "
         "are "
         "\"up\", \"down\"; did you mean \"down\"?"},
        {"signal window",
         "imaging.cfg",
         {{"signal = \"LFM\";", "signal = \"LFM\"; window = { model = \"Hammng\"; };"}},
         "Invalid signal window Hammng specified (sonars.projector.window.model); the windows are "
         "\"Bartlett\", "
         "\"Blackman-Harris\", \"Chebyshev\", \"Exponential\", \"Flat top\", \"Gaussian\", \"Hamming\", "
         "\"Hann\", "
         "\"Kaiser\", \"Parzen\", \"Rectangle\", \"None\", \"Sine\", \"Taylor\", \"Triangle\", \"Tukey\", "
         "\"Welch\"; did you mean \"Hamming\"?"},
        {"motion",
         "imaging.cfg",
         {{"motion = \"Linear\";", "motion = \"Lnear\";"}},
         "Configuration file - Invalid motion type (\"Lnear\") specified (platforms.motion); the motions are "
         "\"Linear\", \"Stationary\", \"User Path\"; did you mean \"Linear\"?"},
        {"motion of a time-series platform",
         "time-series.cfg",
         {{"motion = \"Stationary\";\n    position = [500.0",
           "motion = \"Stationry\";\n    position = [500.0"}},
         "Configuration file - Invalid motion type (\"Stationry\") specified (platforms.receiver.motion); "
         "the "
         "motions "
         "are \"Linear\", \"Stationary\", \"User Path\"; did you mean \"Stationary\"?"},
        {"ping controller",
         "imaging.cfg",
         {{"ping_rate_type = \"Uniform Distance\";", "ping_rate_type = \"Uniform Distnce\";"}},
         "Could not create ping controller \"Uniform Distnce\" (platforms.ping_rate_type); the ping rate "
         "types "
         "are "
         "\"Uniform Distance\", \"Uniform Time\", \"User Times\"; did you mean \"Uniform Distance\"?"},
        {"noise seed",
         "time-series.cfg",
         {{"calc = {", "noise = { seed = \"rnadom\"; };\ncalc = {"}},
         "Random seed noise.seed key value of rnadom is invalid; a seed is a whole number of at least 1 or a "
         "name "
         "(noise.seed); the names are \"random\"; did you mean \"random\"?"},
        {"target model",
         "imaging.cfg",
         {{"model = \"Sphere\";", "model = \"sphre\";"}},
         "Factory - Could not create a target (\"sphre\" does not exist) (targets.target2.model); the models "
         "are "
         "\"Box\", \"Icosphere\", \"Model3D\", \"Point\", \"Point List\", \"Sphere\", "
         "\"Sphere-UV\", "
         "\"Torus\"; did you mean \"Sphere\"?"},
        {"target z reference",
         "imaging.cfg",
         {{"zref = \"bottom\";", "zref = \"botom\";"}},
         "Invalid target z-reference string (.zref) for Box target (targets.target1.zref = \"botom\"); the "
         "references are \"surface\", \"bottom\"; did you mean \"bottom\"?"},
        {"target diffuse type",
         "imaging.cfg",
         {{"pitch = 38.0;", "pitch = 38.0; diffuse = true; diffuse_type = \"Point isotropc\";"}},
         "Target - \"Point isotropc\" is not one of the diffuse types (targets.target1.diffuse_type); the "
         "diffuse "
         "types are \"Gaussian isotropic\", \"Gaussian directional\", \"Point isotropic\", \"Point "
         "directional\"; "
         "did you mean \"Point isotropic\"?"},
        {"beamformer",
         "imaging-sas.cfg",
         {{"type = \"wk\";", "type = \"phase shfit\";"}},
         "Sim image - Beamformer type of \"phase shfit\" is unknown (postprocess.beamformer.type); the "
         "beamformers are "
         "\"phase shift\", \"wk\"; did you mean \"phase shift\"?"},
    };
    // The reference stays valid until the program ends, which lets callers hold on to a row
    // without copying it.
    return cases;
}

} // namespace

// One row of the table per test, so that the rows run in every shard.
class MisspeltChoice : public ::testing::TestWithParam<std::size_t>
{
};

// Takes one row through a run of the real program: writes the edited example, runs it, then
// compares the exit code, the error entries and the files left. The preparation uses ASSERT, since
// a run on a wrong input would say nothing; the results use EXPECT, so that a wrong exit code
// still shows the messages beside it.
TEST_P(MisspeltChoice, EndsTheSetUpNamingKeyTextNamesAndTheNameMeant)
{
    // The parameter is an index and not the row itself. It needs no bounds check, because the
    // range at the end of the file is made from the size of this same table.
    const SChoiceCase& c = ChoiceCases()[GetParam()];
    // Bellhop's key is read only when its program is found.
    const SBellhopFolder bellhop;
    // Each row has a folder of its own: the check at the end lists everything in it, so files of
    // another row would count as written by this run.
    TempFolder tmp;
    const std::string text = EditedExample(c.m_Example, c.m_Edits);
    // An empty text means that an edit found nothing to replace. Going on would run a
    // configuration without the misspelling and fail later on the message, hiding that the example
    // had changed.
    ASSERT_FALSE(text.empty()) << "the example no longer holds the text to change";
    // The name is the same for each row, whichever example it starts from, so the command line and
    // the list of given files need not depend on the row.
    tmp.Write("run.cfg", text);
    // Does nothing for a row without extra files. The preset row supplies systems/demo.cfg, whose
    // system_name is the "Demo Sonar" that its expected message lists and suggests.
    for (const auto& [name, content] : c.m_Files)
    {
        // The folder has to be there before the file is written. For a name without a folder the
        // parent is the temporary folder itself, which exists already, and the call changes
        // nothing.
        std::filesystem::create_directories((tmp.path() / name).parent_path());
        tmp.Write(name, content);
    }
    // The variable is set for each row, not just the Bellhop one, so the table needs no mark for
    // it. The program starts in the temporary folder, which is why the bare name run.cfg finds the
    // file.
    const auto run = RunProgram({"run.cfg"}, tmp.path(), {{"BELLHOP_PATH", bellhop.m_Bin.str()}});
    EXPECT_EQ(run.m_ExitCode, 4);
    // One refusal, naming the key: no entry of the factory's before it and no other message from the part
    // that would have made the model.
    std::vector<std::string> errors = ErrorEntries(run.m_Stdout + run.m_Stderr);
    // This general closing entry names no key, so it is taken out wherever it stands; its absence
    // is not an error here.
    std::erase(errors, "Running simulation failed");
    // Comparing whole lists checks the count as well as the text: no entry, a second one or the
    // same one twice fails just as a wrong word does.
    EXPECT_EQ(errors, std::vector<std::string>{c.m_Message}) << run.m_Stdout << run.m_Stderr;
    // Nothing is written but the log.
    std::set<std::string> given = {"run.cfg"};
    // The folders of the given files are listed too, because the walk below yields folders as well
    // as files.
    for (const auto& file : c.m_Files)
    {
        // Climbs from the file to its topmost folder: "systems/demo.cfg", then "systems", then the
        // empty path, which ends the loop. The names must be relative, since the parent of a root
        // folder is that root again and the loop would not end.
        for (std::filesystem::path p = file.first; !p.empty(); p = p.parent_path())
            given.insert(p.generic_string());
    }
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp.path()))
    {
        // Relative and with forward slashes, the same form as the names in the set; otherwise the
        // lookup would miss.
        const std::string name = std::filesystem::relative(entry.path(), tmp.path()).generic_string();
        // A log is known by its ending because its name comes from the example. A run that fell
        // back to the default log, TALVLogFile.txt, would be reported here.
        EXPECT_TRUE(given.contains(name) || name.ends_with(".log")) << name << " was written";
    }
}

// The range leaves out its end, so a table of n rows gives the indices 0 to n - 1. A row added to
// the table becomes a test with no change here.
INSTANTIATE_TEST_SUITE_P(EveryChoiceKey, MisspeltChoice,
                         ::testing::Range<std::size_t>(0, ChoiceCases().size()),
                         [](const auto& info)
                         {
                             // A copy, so the table's text keeps its spaces and hyphens:
                             // "transmission-loss type" gives the test name
                             // "transmission_loss_type". The cast below matters because
                             // std::isalnum is undefined for a negative value, which a plain char
                             // can hold.
                             std::string name = ChoiceCases()[info.param].m_Kind;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });
