// The memory an imaging run adds to its largest moment, as the set-up counts it: the stave store and
// what the post-processing keeps alive beside it at once, by beamformer, copies, padding, image file
// and threads. The figures are counted by hand from the order in which the chain allocates and
// releases, in staves of 533 samples (8,528 bytes each).

#include "simulation/setup/SizeBounds.h"

#include "processing/Beamformer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using talv::eBeamformerKind;
using talv::ImagingPeakBytes;
using talv::SImagingRun;

namespace
{

constexpr double kSamples = 533.0;
constexpr double kStave = kSamples * 16.0;

// The synthetic-aperture example's post-processing: 16 elements, 4 shared with the next ping, staves at
// baseband, omega-k on rows padded to three times their count, the image to HDF5.
SImagingRun SasExample(double pings, double threads = 2.0)
{
    SImagingRun run;
    run.m_Pings = pings;
    run.m_Rows = 16.0 * pings;
    run.m_Samples = kSamples;
    run.m_ElementsAlongTrack = 16.0;
    run.m_ElementsPerPing = 16.0;
    run.m_Overlap = 4.0;
    run.m_Threads = threads;
    run.m_bStore = true;
    run.m_bBeamform = true;
    run.m_Beamformer = eBeamformerKind::OmegaK;
    run.m_bBasebanded = true;
    run.m_ImageFile = "image.h5";
    return run;
}

// What the run adds beyond what any run of those pings and threads adds (plans, libraries, records,
// threads).
double StoreAndChain(const SImagingRun& run)
{
    SImagingRun none;
    none.m_Pings = run.m_Pings;
    none.m_Threads = run.m_Threads;
    return ImagingPeakBytes(run) - ImagingPeakBytes(none);
}

} // namespace

TEST(ImagingPeak, WhatIsAliveAtOnceByBeamformerAndCopies)
{
    struct SCase
    {
        const char* m_Label;
        SImagingRun m_Run;
        double m_Staves; // expected, in staves
    };
    std::vector<SCase> cases;
    // 600 pings: a store of 9,600 staves; dropping the shared rows leaves 4 + 12 x 600 = 7,204, padded
    // to 21,612. At once: the store, the padded copy, its spectrum and the band (9,600 + 3 x 21,612).
    cases.push_back({"the SAS example, 600 pings", SasExample(600.0), 9600.0 + 3.0 * 21612.0});
    cases.push_back({"the SAS example, 1,200 pings", SasExample(1200.0), 19200.0 + 3.0 * 43212.0});
    {
        // Not at baseband, nothing shared, no padding: the store, its copy, the spectrum and the band.
        SImagingRun run = SasExample(600.0);
        run.m_bBasebanded = false;
        run.m_Overlap = 0.0;
        run.m_bPadAlongTrack = false;
        cases.push_back({"omega-k on a passband copy", run, 4.0 * 9600.0});
        // At baseband the store itself is transformed: the store, the spectrum and the band; but the
        // HDF5 image writer then holds more (the store, the image, 28 bytes a pixel of copies).
        run.m_bBasebanded = true;
        cases.push_back({"omega-k on the store, HDF5 image", run, 9600.0 + 9600.0 + 1.75 * 9600.0});
        run.m_ImageFile = "image.txt";
        cases.push_back({"omega-k on the store, text image", run, 3.0 * 9600.0});
        // Padded without a copy before: the padded copy, its spectrum and the band are 3 stores each.
        run.m_bPadAlongTrack = true;
        cases.push_back({"omega-k padded", run, 9600.0 + 3.0 * 28800.0});
    }
    {
        SImagingRun run = SasExample(600.0);
        run.m_Beamformer = eBeamformerKind::Magnitude;
        run.m_ImageFile = "image.json";
        cases.push_back({"magnitude: the store, the image and its returned copy", run, 3.0 * 9600.0});
        run.m_ImageFile = "image.hdf5";
        cases.push_back({"magnitude, HDF5 image", run, 9600.0 + 9600.0 + 1.75 * 9600.0});
    }
    {
        // Without the motion correction: the last ping's 16 rows copied, 256 look angles of image
        // and the copy it is returned in.
        SImagingRun run = SasExample(600.0);
        run.m_Beamformer = eBeamformerKind::PhaseShift;
        run.m_Angles = 256.0;
        run.m_ImageFile = "image.txt";
        run.m_bTrCorrection = false;
        cases.push_back({"phase shift", run, 9600.0 + 16.0 + 512.0});
        // An image larger than the store outgrows the motion-corrected copy, whether or not it is
        // made; with one look angle that copy is the peak.
        run.m_Angles = 8192.0;
        cases.push_back({"phase shift, many angles", run, 9600.0 + 16.0 + 16384.0});
        run.m_bTrCorrection = true;
        cases.push_back({"phase shift, many angles, motion corrected", run, 9600.0 + 16.0 + 16384.0});
        run.m_Angles = 1.0;
        cases.push_back({"the motion-corrected copy", run, 2.0 * 9600.0});
    }
    {
        // A beamformer the factory does not make forms no image: the corrected copy alone.
        SImagingRun run = SasExample(600.0);
        run.m_Beamformer.reset();
        cases.push_back({"no beamformer the factory makes", run, 2.0 * 9600.0});
    }
    {
        // Staves kept for the HDF5 stave file only, or not at all.
        SImagingRun run = SasExample(600.0);
        run.m_bBeamform = false;
        cases.push_back({"the stave file's store", run, 9600.0});
        run.m_bStore = false;
        cases.push_back({"nothing kept", run, 0.0});
    }
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_Label);
        EXPECT_NEAR(StoreAndChain(c.m_Run), c.m_Staves * kStave, 1.0);
    }
}

TEST(ImagingPeak, MoreThreadsHoldMore)
{
    const double two = ImagingPeakBytes(SasExample(64.0, 2.0));
    const double eight = ImagingPeakBytes(SasExample(64.0, 8.0));
    EXPECT_GT(eight, two);
    // What the threads add does not hang on the store.
    EXPECT_NEAR(ImagingPeakBytes(SasExample(600.0, 8.0)) - ImagingPeakBytes(SasExample(600.0, 2.0)),
                eight - two, 1.0);
}
