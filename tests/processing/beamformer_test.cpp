// The beamformer base, the magnitude beamformer and the phase-shift beamformer.

#include "processing/Magnitude.h"
#include "processing/OmegaK.h"
#include "processing/PhaseShift.h"

#include "config/Config.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

namespace
{

using cd = std::complex<double>;

// Builds new, uninitialised objects on each call. The order matters, since the names are checked
// by index.
std::vector<std::shared_ptr<talv::Beamformer>> AllBeamformers()
{
    return {std::make_shared<talv::BeamformerOmegaK>(), std::make_shared<talv::BeamformerPhaseFLS>(),
            std::make_shared<talv::BeamformerMag>()};
}

// Four elements half a wavelength apart at 10 kHz (1500 m/s: wavelength 0.15 m), five look angles.
talv::SBeamformerParams PhaseParams()
{
    // The angle step is 80 / 4 = 20 degrees, so image row 2 is broadside and row 3 looks at +20
    // degrees; the tests index those rows directly. One ping takes 4 x 1 = 4 data rows.
    talv::SBeamformerParams p;
    p.sampleFreq = 1000.0;
    p.soundSpeed = 1500.0;
    p.centreFreq = 10e3;
    p.halfElemSpacing = 0.0375;
    p.recvElemHor = 4;
    p.recvElemVer = 1;
    p.numAngles = 5;
    p.minAngle = -40.0;
    p.maxAngle = 40.0;
    return p;
}

// Element positions of the four-element array, centred: -0.1125, -0.0375, 0.0375, 0.1125.
double PhaseElement(int k)
{
    // The spacing 0.075 m is twice halfElemSpacing in PhaseParams. Change both together, or the
    // steered wave no longer matches the array.
    return (k - 1.5) * 0.075;
}

} // namespace

TEST(Beamformer, InitKeepsTheConfigurationAndTheFolderFormIsRefused)
{
    for (const auto& bf : AllBeamformers())
    {
        EXPECT_FALSE(bf->IsInitialised());
        // A null configuration is accepted and still counts as initialisation; a second Init then
        // replaces it.
        EXPECT_TRUE(bf->Init(nullptr));
        EXPECT_TRUE(bf->IsInitialised());
        auto config = std::make_shared<talv::config::Config>();
        EXPECT_TRUE(bf->Init(config));
        EXPECT_EQ(bf->Config(), config);

        // Created after both Init calls, so the single expected message belongs to the Beamform
        // call.
        talv::test::LogCapture log;
        EXPECT_FALSE(bf->Beamform(std::string("staves"), talv::SBeamformerParams{}));
        ASSERT_EQ(log.Size(), 1u);
        EXPECT_TRUE(log.HasError("Internal error - Trying to use an internal beamformer as external"));
    }
    EXPECT_EQ(AllBeamformers()[0]->Name(), "omega-k");
    EXPECT_EQ(AllBeamformers()[1]->Name(), "phase shift");
    EXPECT_EQ(AllBeamformers()[2]->Name(), "magnitude");
}

TEST(MagnitudeBeamformer, ImageIsTheMagnitudeWithOneAxisValuePerRowAndColumn)
{
    talv::BeamformerMag bf;
    talv::SBeamformerParams p;
    p.sampleFreq = 1000.0;
    p.soundSpeed = 1500.0;
    p.deltaPing = 0.2;
    p.rangeMin = 20.0;
    p.recvElemHor = 1;
    p.recvElemVer = 1;
    p.name = "run";
    Eigen::MatrixXcd data = Eigen::MatrixXcd::Constant(100, 1000, cd(3.0, 4.0));
    // Magnitude 10 against 5 elsewhere, at unequal row and column indices, so a transposed image
    // would fail.
    data(7, 9) = cd(-6.0, 8.0);
    for (bool basebanded : {false, true})
    {
        p.basebanded = basebanded;
        // No Init is called on this object: Beamform works from the parameters it is given. The
        // image and both axes must be the same for basebanded and passband data, as a magnitude
        // ignores phase.
        const auto [image, range, along] = bf.Beamform(data, p);
        EXPECT_EQ(image(0, 0), cd(5.0, 0.0));
        EXPECT_EQ(image(7, 9), cd(10.0, 0.0));
        // 1000 columns 0.75 m apart from 20 m: the last at 20 + 999 * 0.75 = 769.25 m.
        ASSERT_EQ(range.size(), 1000u);
        EXPECT_DOUBLE_EQ(range.front(), 20.0);
        EXPECT_DOUBLE_EQ(range.back(), 769.25);
        EXPECT_DOUBLE_EQ(range[1], 20.75);
        // 100 pings at 0.2 m, centred: -9.9 to 9.9.
        ASSERT_EQ(along.size(), 100u);
        // Ping p lies at (p - 49.5) * 0.2 m, so ping 0 is at -9.9 m and ping 50 at 0.1 m.
        EXPECT_NEAR(along.front(), -9.9, 1e-12);
        EXPECT_NEAR(along.back(), 9.9, 1e-12);
        EXPECT_NEAR(along[50], 0.1, 1e-12);
    }
    // The object keeps the parameters of the latest Beamform call.
    EXPECT_EQ(bf.Params().name, "run");

    // Three elements per ping: row 3 p + e takes ping p's position (4 pings: -0.3 ... 0.3).
    p.recvElemHor = 3;
    p.rangeMin = 0.0;
    const auto [image, range, along] = bf.Beamform(Eigen::MatrixXcd::Ones(12, 4), p);
    ASSERT_EQ(along.size(), 12u);
    EXPECT_NEAR(along[0], -0.3, 1e-12);
    // Rows 2 and 3 straddle the boundary between the first two pings, so the position steps from
    // -0.3 to -0.1 m there.
    EXPECT_NEAR(along[2], -0.3, 1e-12);
    EXPECT_NEAR(along[3], -0.1, 1e-12);
    EXPECT_NEAR(along[11], 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(range.back(), 2.25);
}

TEST(PhaseShiftBeamformer, BroadsideSumsTheRowsAndASteeredStaveFocusesOnItsAngle)
{
    talv::BeamformerPhaseFLS bf;
    const auto p = PhaseParams();
    const int cols = 6;
    // Wavenumber times sin(20 degrees), about 14.33 rad/m, or 1.07 rad from one element to the
    // next.
    const double kappa0 = 2.0 * std::numbers::pi / 0.15 * std::sin(20.0 * std::numbers::pi / 180.0);
    Eigen::MatrixXcd steered(4, cols);
    Eigen::MatrixXcd arbitrary(4, cols);
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < cols; ++j)
        {
            const cd profile(1.0 + j, 0.5 * j);
            // The phase is the conjugate of the steering weight at +20 degrees, so the four rows
            // add in phase in image row 3. With the opposite sign the peak would move to row 1, at
            // -20 degrees.
            steered(k, j) = std::polar(1.0, -kappa0 * PhaseElement(k)) * profile;
            arbitrary(k, j) = cd(k + 2.0 * j, k * j - 1.0);
        }
    const auto [image, range, angles] = bf.Beamform(steered, p);
    ASSERT_EQ(image.rows(), 5);
    ASSERT_EQ(angles, (std::vector<double>{-40.0, -20.0, 0.0, 20.0, 40.0}));
    for (int j = 0; j < cols; ++j)
    {
        const cd profile(1.0 + j, 0.5 * j);
        EXPECT_NEAR(std::abs(image(3, j) - 4.0 * profile), 0.0, 1e-12); // M times the profile at 20 degrees
        // At broadside the four phasors, 1.07 rad apart, sum to about 1.64 times the profile, well
        // under the limit of 3.6.
        EXPECT_LT(std::abs(image(2, j)), 4.0 * std::abs(profile) * 0.9);
    }
    // Range from the range minimum, c / (2 fs) = 0.75 m apart.
    ASSERT_EQ(range.size(), static_cast<std::size_t>(cols));
    EXPECT_DOUBLE_EQ(range[0], 0.0);
    EXPECT_DOUBLE_EQ(range[5], 3.75);

    // At zero degrees each weight is 1, so row 2 is the plain column sum whatever the data; no
    // plane wave is needed.
    const auto [broad, r2, a2] = bf.Beamform(arbitrary, p);
    for (int j = 0; j < cols; ++j)
        EXPECT_NEAR(std::abs(broad(2, j) - arbitrary.col(j).sum()), 0.0, 1e-12);

    // With one angle there is no interval to divide the sector by, and the single row looks at
    // minAngle.
    auto one = p;
    one.numAngles = 1;
    one.rangeMin = 10.0;
    const auto [single, r3, a3] = bf.Beamform(arbitrary, one);
    EXPECT_EQ(single.rows(), 1);
    EXPECT_EQ(a3, std::vector<double>{-40.0});
    EXPECT_DOUBLE_EQ(r3.front(), 10.0);
}

TEST(PhaseShiftBeamformer, SeveralPingsUseTheLastAndTooFewRowsGiveNoImage)
{
    talv::BeamformerPhaseFLS bf;
    const auto p = PhaseParams();
    // The first ping is zero, so broadside gives 4 only if the last ping alone is used; averaging
    // the two would give 2.
    Eigen::MatrixXcd twoPings = Eigen::MatrixXcd::Zero(8, 3);
    twoPings.bottomRows(4).setConstant(cd(1.0, 0.0)); // the last ping
    {
        talv::test::LogCapture log;
        const auto [image, range, angles] = bf.Beamform(twoPings, p);
        EXPECT_EQ(log.Count(talv::eLogType::Warning), 1);
        ASSERT_EQ(image.rows(), 5);
        EXPECT_NEAR(image(2, 1).real(), 4.0, 1e-12); // broadside: the sum of the last four rows
    }
    {
        talv::test::LogCapture log;
        // Three rows are less than one ping of four. The failure shows as an empty image and one
        // logged error, not as an exception.
        const auto [image, range, angles] = bf.Beamform(Eigen::MatrixXcd::Ones(3, 3), p);
        EXPECT_EQ(image.size(), 0);
        EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
    }
    {
        // Minimum angle above the maximum: refused rather than forming rows without angles.
        talv::test::LogCapture log;
        auto reversed = p;
        std::swap(reversed.minAngle, reversed.maxAngle);
        // The data holds one full ping, so the reversed angles are the only ground for refusal.
        const auto [image, range, angles] = bf.Beamform(Eigen::MatrixXcd::Ones(4, 3), reversed);
        EXPECT_EQ(image.size(), 0);
        EXPECT_EQ(log.Count(talv::eLogType::Error), 1);
    }
}
