// Every writer of an output says in its own words that its file could not be written: one table of the
// writers, each called where its file cannot be opened (the name's folder is a regular file: the system's
// reason follows the words), where the name is a folder, which is never replaced, and where the data does
// not fit under the file-size limit (the limit follows the words).

#include "config/Config.h"
#include "environment/Altimetry.h"
#include "environment/BottomDead.h"
#include "environment/FakeGrid.h"
#include "environment/HeightmapFile.h"
#include "environment/SurfaceMirror.h"
#include "output/Wav.h"
#include "platform/Beampattern.h"
#include "platform/SignalFinal.h"
#include "platform/SignalKinds.h"
#include "platform/TransducerKinds.h"
#include "processing/SAS-PostProcess.h"
#include "propagation/Eigenrays.h"
#include "propagation/Geometric.h"
#include "simulation/BeamformerParams.h"
#include "viewer/DebugDump.h"
#include "viewer/DisplayJSON.h"

#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talv
{
namespace
{

struct SWriter
{
    const char* m_Writer;
    // The file name the writer is given, by its extension.
    const char* m_File;
    std::function<bool(const std::string&)> m_Write;
    // The error entries of a file that cannot be opened, `name` standing for the file's name.
    std::function<std::vector<std::string>(const std::string& name)> m_Errors;
    // The error entries of a file whose data the system refuses.
    std::function<std::vector<std::string>(const std::string& name)> m_WriteErrors;
};

std::vector<std::string> One(std::string text)
{
    return {std::move(text)};
}

bool WriteRays(const std::string& name)
{
    auto grid = std::make_shared<FakeGrid>();
    std::shared_ptr<Bottom> bottom = std::make_shared<BottomDead>();
    std::shared_ptr<Surface> surface = std::make_shared<SurfaceMirror>();
    prop::Geometric model;
    model.SetUseAttenuation(false);
    if (!grid->SetDepthConst(Length(20.0)) || !model.Init(grid, bottom, surface))
        return true;
    return model.WriteRays(name, 10.0, model.FanAngles());
}

bool WriteAltimetry(const std::string& name)
{
    AltimetrySine surface;
    if (!surface.SetDimensions(2u, 2u, 1.0, 1.0, 0.0, 0.0) || !surface.Generate())
        return true;
    return surface.WriteFile(name);
}

bool WriteImage(const std::string& name)
{
    PostProcessSas post(nullptr);
    if (!post.SetOutputFile(name))
        return true;
    SBeamformerParams params;
    params.soundSpeed = 1500.0;
    params.sampleFreq = 20000.0;
    params.numPings = 2;
    return post.WriteBeamformed({1.0, 2.0, 3.0}, {0.0, 1.0}, params, Eigen::MatrixXcd::Ones(2, 3));
}

TEST(WriterFailureTexts, EachWriterSaysItInItsOwnWords)
{
    const Eigen::VectorXd coords = Eigen::Vector2d(0.0, 1.0);
    const std::vector<SWriter> writers = {
        {"configuration", "out.cfg",
         [](const std::string& name)
         {
             config::Config c;
             return !c.SetKeyInt("a", 1) || c.SaveConfig(name);
         },
         [](const std::string& name)
         { return One("Configuration file - I/O error while writing file " + name); },
         [](const std::string& name)
         { return One("Configuration file - I/O error while writing file " + name); }},
        {"signal text", "signal.txt",
         [](const std::string& name)
         {
             std::shared_ptr<Signal> signal = std::make_shared<SignalFM>();
             return !signal->Generate() || WriteSignalToFile(signal, name, true, false, 1);
         },
         [](const std::string& name) { return One("Signal - Could not open file " + name); },
         [](const std::string& name) { return One("Signal - Could not write file " + name); }},
        {"beam pattern", "bp.txt",
         [](const std::string& name) { return WriteBeamPattern(name, std::make_shared<ProjectorOmni>()); },
         [](const std::string& name)
         { return One("Could not open beam pattern file " + name + " for writing"); },
         [](const std::string& name) { return One("Could not write beam pattern file " + name); }},
        {"ray trajectories", "rays.txt", WriteRays,
         [](const std::string& name)
         { return One("Geometric propagation - Could not open ray trajectory file " + name); },
         [](const std::string& name)
         { return One("Geometric propagation - Could not write ray trajectory file " + name); }},
        {"eigenray table", "Eigenrays.txt",
         [](const std::string& name)
         {
             // One ray: a table with nothing in it writes an empty file.
             Eigenrays table;
             if (!table.Resize(1, 1))
                 return true;
             table(0, 0, 0).push_back(SEigenray{});
             return table.WriteEigenrays(name, false);
         },
         [](const std::string& name) { return One("Write eigenrays - Could not open output file " + name); },
         [](const std::string& name)
         { return One("Write eigenrays - Could not write output file " + name); }},
        {"bathymetry", "bathymetry.txt",
         [&coords](const std::string& name) {
             return HeightmapWriterText(coords, coords, {1.0F, 2.0F, 3.0F, 4.0F}, name);
         },
         [](const std::string& name) { return One("Bathymetry - Could not open " + name + " for writing"); },
         [](const std::string& name) { return One("Bathymetry - Could not write " + name); }},
        {"altimetry", "surface.txt", WriteAltimetry,
         [](const std::string& name) { return One("Altimetry - Could not open " + name + " for writing"); },
         [](const std::string& name) { return One("Altimetry - Could not write " + name); }},
        {"wave file", "signal.wav",
         [](const std::string& name) {
             return WriteWavFile(name, 20000.0, false, {0.0}, {{1.0, 0.0}});
         },
         [](const std::string& name)
         { return One("Could not open " + name + " for writing wave file data"); },
         [](const std::string& name) { return One("Could not write wave file data to " + name); }},
        {"image (JSON)", "image.json", WriteImage,
         [](const std::string& name) { return One("Error writing " + name); },
         [](const std::string& name) { return One("Error writing " + name); }},
        // The text image is the diagnostic dump's, which says so first.
        {"image (text)", "image.txt", WriteImage,
         [](const std::string& name) {
             return std::vector<std::string>{"Could not open output debug file " + name,
                                             "Error writing " + name};
         },
         [](const std::string& name) {
             return std::vector<std::string>{"Could not write output debug file " + name,
                                             "Error writing " + name};
         }},
        {"diagnostic dump", "dump.txt", [](const std::string& name) { return DebugToFile(name, 1, false); },
         [](const std::string& name) { return One("Could not open output debug file " + name); },
         [](const std::string& name) { return One("Could not write output debug file " + name); }},
        {"target view", "Target.json",
         [](const std::string& name)
         {
             targets::DisplayJSON display;
             return !display.SetFilename(name) || display.ShowLoop();
         },
         [](const std::string& name) { return One("Display JSON - Could not open output file " + name); },
         [](const std::string& name) { return One("Display JSON - Could not write output file " + name); }},
    };
    for (const SWriter& w : writers)
    {
        test::TempFolder tmp;
        const std::string plain = tmp.Write("plain", "a file, not a folder");
        const std::string unopenable = (std::filesystem::path(plain) / w.m_File).string();
        {
            // The writer's words, then the system's reason.
            std::vector<std::string> expected = w.m_Errors(unopenable);
            expected.front() += ": not a directory";
            test::LogCapture log;
            EXPECT_FALSE(w.m_Write(unopenable)) << w.m_Writer;
            EXPECT_EQ(log.Texts(eLogType::Error), expected) << w.m_Writer;
        }
        // A folder of the name: the writer's words, then why nothing was opened.
        const std::string folder = tmp / w.m_File;
        std::filesystem::create_directory(folder);
        std::vector<std::string> expected = w.m_Errors(folder);
        expected.insert(expected.begin() + 1,
                        "Output files - " + folder + " is not a regular file and is not replaced");
        {
            test::LogCapture log;
            EXPECT_FALSE(w.m_Write(folder)) << w.m_Writer;
            EXPECT_EQ(log.Texts(eLogType::Error), expected) << w.m_Writer;
            EXPECT_TRUE(std::filesystem::is_directory(folder)) << w.m_Writer;
        }
        // A file that takes no data: the writer's words, then the limit the system gave as the reason.
        const std::string limited = tmp / (std::string("limited-") + w.m_File);
        std::vector<std::string> refused = w.m_WriteErrors(limited);
        refused.front() += ": file too large (the file-size limit is 0 bytes)";
        test::LogCapture log;
        bool bWritten = true;
        {
            // Nothing is said while the limit is set: the test program's own output may be a file.
            const test::FileSizeLimit limit(0);
            ASSERT_TRUE(limit.IsSet());
            bWritten = w.m_Write(limited);
        }
        EXPECT_FALSE(bWritten) << w.m_Writer;
        EXPECT_EQ(log.Texts(eLogType::Error), refused) << w.m_Writer;
        EXPECT_FALSE(std::filesystem::exists(limited)) << w.m_Writer;
    }
}

} // namespace
} // namespace talv
