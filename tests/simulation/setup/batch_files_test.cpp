// The check of a folder run as a whole: a data file is handed on from one configuration to a later one
// only when it is written and read as the same kind of data; any other output over a file the batch reads,
// and any file two configurations write (their logs and the files of fixed names excepted), is refused.

#include "config/Config.h"
#include "simulation/Simulation.h"
#include "simulation/setup/RunOutputs.h"
#include "support/ConfigText.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using talv::test::ConfigFromText;
using talv::test::ScopedWorkingFolder;
using talv::test::TempFolder;

namespace
{

// The files of an imaging run with the settings given: it names no result unless given one, and its log
// is the default one, which the configurations of a batch may share, unless given one.
talv::SBatchFiles ImagingBatchFiles(const std::string& more, const std::string& name)
{
    return talv::BatchFiles(ConfigFromText("simulation = { type = \"Imaging\"; }; " + more),
                            talv::eSimImaging, name);
}

} // namespace

TEST(BatchFiles, DataFileIsHandedOnOnlyAsTheSameKindToALaterConfiguration)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    tmp.Write("d.txt", "an earlier data file\n");
    const std::string heightMapOut =
        "environment = { bottom = { bathymetry = { outfile = \"d.txt\"; }; }; };";
    const std::string surfaceMapOut =
        "environment = { surface = { altimetry = { outfile = \"d.txt\"; }; }; };";
    const std::string signalOut = "sonars = { projector = { signal_output_file = \"d.txt\"; }; };";
    const std::string patternOut = "sonars = { projector = { beampattern_output_file = \"d.txt\"; }; };";
    const std::string heightMapIn = "environment = { bottom = { bathymetry = { infile = \"d.txt\"; }; }; };";
    const std::string signalIn = "sonars = { projector = { usersignal = { file = \"d.txt\"; }; }; };";
    const std::string patternIn = "sonars = { receiver = { beampattern = { filename = \"d.txt\"; }; }; };";
    const struct
    {
        const char* m_Name;
        std::string m_Writer;
        std::string m_Reader;
        bool m_bHandedOn; // when the writer runs first
    } cases[] = {
        {"height map", heightMapOut, heightMapIn, true},
        {"surface height map read as the floor's", surfaceMapOut, heightMapIn, true},
        {"height map read under the older key", heightMapOut,
         "environment = { bottom = { bathymetry = { file = \"d.txt\"; }; }; };", true},
        {"signal", signalOut, signalIn, true},
        // The array's pattern as written is no user element's pattern as read: not handed on.
        {"beam pattern of the projector read by the receiver", patternOut, patternIn, false},
        {"signal read as a beam pattern", signalOut, patternIn, false},
        {"beam pattern read as a height map", patternOut, heightMapIn, false},
        {"height map read as a signal", heightMapOut, signalIn, false},
        {"height map over a cast", heightMapOut, "environment = { ssp = { ssp = \"d.txt\"; }; };", false},
        {"result read as a height map", "output = { file = \"d.txt\"; };", heightMapIn, false},
        {"log read as a height map", "log = { file = \"d.txt\"; };", heightMapIn, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const talv::SBatchFiles writer = ImagingBatchFiles(c.m_Writer, "writer.cfg");
        const talv::SBatchFiles reader = ImagingBatchFiles(c.m_Reader, "reader.cfg");
        const std::string writerFirst = talv::BatchClash({writer, reader});
        EXPECT_EQ(writerFirst.empty(), c.m_bHandedOn) << writerFirst;
        if (!c.m_bHandedOn)
        {
            EXPECT_NE(writerFirst.find(" of writer.cfg (d.txt) is a file reader.cfg reads ("),
                      std::string::npos)
                << writerFirst;
        }
        // Written after it is read, the earlier configuration would have read the user's file and the
        // later one replaced it.
        const std::string readerFirst = talv::BatchClash({reader, writer});
        EXPECT_NE(readerFirst.find(" of writer.cfg (d.txt) is a file reader.cfg reads ("), std::string::npos)
            << readerFirst;
    }
}

TEST(BatchFiles, TwoConfigurationsWriteOneFileOnlyAsTheirLogOrAFileOfFixedName)
{
    TempFolder tmp;
    ScopedWorkingFolder cwd(tmp.path());
    const struct
    {
        const char* m_Name;
        std::string m_First;
        std::string m_Second;
        std::string m_Clash; // empty when allowed
    } cases[] = {
        {"one log", "log = { file = \"x.txt\"; };", "log = { file = \"./x.txt\"; };", ""},
        {"eigenray tables of fixed names", "propagation = { write_eigenrays = true; };",
         "propagation = { write_eigenrays = true; };", ""},
        {"ping maps of fixed names", "visualization = { ping_files = true; };",
         "visualization = { ping_files = true; };", ""},
        {"result and log", "output = { file = \"x.txt\"; };", "log = { file = \"x.txt\"; };",
         "Folder run - output.file of one.cfg (x.txt) and log.file of two.cfg (x.txt) are the same file; the "
         "batch would overwrite one with the other"},
        {"archive and image", "config = { archive = \"x.txt\"; };",
         "postprocess = { beamform = true; beamformer = { output_file = \"sub/../x.txt\"; }; };",
         "Folder run - config.archive of one.cfg (x.txt) and postprocess.beamformer.output_file of two.cfg "
         "(sub/../x.txt) are the same file; the batch would overwrite one with the other"},
        {"two height maps", "environment = { bottom = { bathymetry = { outfile = \"x.txt\"; }; }; };",
         "environment = { surface = { altimetry = { outfile = \"x.txt\"; }; }; };",
         "Folder run - environment.bottom.bathymetry.outfile of one.cfg (x.txt) and "
         "environment.surface.altimetry.outfile of two.cfg (x.txt) are the same file"},
        {"a result over a ping map", "visualization = { ping_files = true; };",
         "output = { file = \"VisualizationMap-2.txt\"; };",
         "Folder run - visualization.ping_files of one.cfg (VisualizationMap-<n>.txt) and output.file of "
         "two.cfg "
         "(VisualizationMap-2.txt) are the same file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_Name);
        const talv::SBatchFiles first = ImagingBatchFiles(c.m_First, "one.cfg");
        const talv::SBatchFiles second = ImagingBatchFiles(c.m_Second, "two.cfg");
        const std::string clash = talv::BatchClash({first, second});
        if (c.m_Clash.empty())
        {
            EXPECT_EQ(clash, "");
        }
        else
        {
            EXPECT_NE(clash.find(c.m_Clash), std::string::npos) << clash;
        }
    }
}
