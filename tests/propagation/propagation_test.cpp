/*
 * Checks the settings that propagation models share and the initialization that turns them into
 * range and depth axes. Setters check and store single values; Init then takes the grid, bottom
 * and surface, compares the settings with each other and with the water depth, counts the axes and
 * calls the model's own ModelInit. The tests drive this through a stub model, either on its own or
 * in a fixture with a flat 20 m water column. Values set after an Init reach the counts only at
 * the next Init, except through ResetRangeMin, which counts again itself.
 */
#include "propagation/Propagation.h"

#include "environment/BottomDead.h"
#include "environment/FakeGrid.h"
#include "environment/SurfaceMirror.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace talv::prop
{
namespace
{

// The interface's shared part, with computations that do nothing.
class BareModel : public Propagation
{
public:
    std::string Name() const override { return "Bare"; }
    bool SupportsRayTracing() const override { return false; }
    bool RayTrajectory(const std::string&, const std::shared_ptr<const Projector>&) override { return false; }
    bool ComputeTL(const std::string&, std::uint32_t, eTLCalcType, const std::shared_ptr<const Projector>&,
                   double) override
    {
        return false;
    }
    bool ComputeEigenrays(const Eigen::Vector3d&, Eigenrays*) override { return false; }
    bool ComputeEigenrays(const Eigen::Vector3d&, const Eigen::Vector3d&, Eigenrays*) override
    {
        return false;
    }
    bool ComputeTargetEigenrays(const Eigen::Vector3d&, const Eigen::Vector3d&, Length, Eigenrays*) override
    {
        return false;
    }
    bool ComputeBtmSrfDirectEigenrays(const Eigen::Vector3d&, const Eigen::Vector3d&, Eigenrays*,
                                      Eigenrays*) override
    {
        return false;
    }
    bool ModelInit() override
    {
        // Lets a test tell whether Init got as far as the model's own step or stopped at an
        // earlier check.
        ++m_ModelInits;
        return true;
    }

    // The base class holds these pointers; handing them out lets a test compare which objects are
    // kept after a failed Init.
    const std::shared_ptr<Bottom>& HeldBottom() const { return m_Bottom; }
    const std::shared_ptr<FakeGrid>& HeldGrid() const { return m_Grid; }
    int m_ModelInits = 0;
};

class PropagationInit : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works on a grid without a
    // depth.
    void SetUp() override { ASSERT_TRUE(m_Grid->SetDepthConst(Length(20.0))); }
    bool Init() { return m_Model.Init(m_Grid, m_Bottom, m_Surface); }

    BareModel m_Model;
    std::shared_ptr<FakeGrid> m_Grid = std::make_shared<FakeGrid>();
    std::shared_ptr<Bottom> m_Bottom = std::make_shared<BottomDead>();
    std::shared_ptr<Surface> m_Surface = std::make_shared<SurfaceMirror>();
};

TEST(Propagation, FreshModelDefaults)
{
    BareModel m;
    EXPECT_EQ(m.AngMin().deg(), -45.0);
    // Radians follow from the degrees, -45 * pi / 180, and are compared with a tolerance of a few
    // rounding steps, while the degrees must match exactly.
    EXPECT_DOUBLE_EQ(m.AngMin().rad(), -0.7853981633974483);
    EXPECT_EQ(m.AngMax().deg(), 45.0);
    EXPECT_EQ(m.AngInc().deg(), 0.1);
    EXPECT_DOUBLE_EQ(m.AngInc().rad(), 0.0017453292519943296);
    EXPECT_EQ(m.RangeMin(), 0.0);
    EXPECT_EQ(m.RangeMax(), 100.0);
    EXPECT_EQ(m.RangeInc(), 1.0);
    EXPECT_EQ(m.DepthInc(), 1.0);
    EXPECT_EQ(m.MaxBtmBounce(), 1u);
    EXPECT_EQ(m.MaxSrfBounce(), 1u);
    EXPECT_EQ(m.MaxVertex(), 10u);
    EXPECT_EQ(m.MaxTgtEigenrays(), 4u);
    EXPECT_TRUE(m.UseAttenuation());
    EXPECT_EQ(m.EigenrayMode(), Propagation::None);
    // The counts stay zero until Init, even though the default limits and steps are already
    // usable.
    EXPECT_EQ(m.NumRanges(), 0u);
    EXPECT_EQ(m.NumDepths(), 0u);
}

TEST_F(PropagationInit, ResetRangeMinCountsTheAxisAgain)
{
    // Before Init only the minimum moves.
    ASSERT_TRUE(m_Model.ResetRangeMin(Length(5.0)));
    EXPECT_EQ(m_Model.RangeMin(), 5.0);
    EXPECT_EQ(m_Model.NumRanges(), 0u);
    ASSERT_TRUE(Init());
    // 5 to 100 m in 1 m steps: 96 ranges; from 0: 101.
    EXPECT_EQ(m_Model.NumRanges(), 96u);
    ASSERT_TRUE(m_Model.ResetRangeMin(Length(0.0)));
    EXPECT_EQ(m_Model.RangeMin(), 0.0);
    EXPECT_EQ(m_Model.NumRanges(), 101u);
    // A minimum beyond the maximum is refused and leaves the axis as it was.
    test::LogCapture log;
    // Unlike SetRangeMin, which stores such a value with a warning, this checks before storing,
    // because the counted axis must stay valid.
    EXPECT_FALSE(m_Model.ResetRangeMin(Length(150.0)));
    EXPECT_TRUE(log.HasError("Propagation - Range maximum (100 m) is below the minimum (150 m)"));
    EXPECT_EQ(m_Model.RangeMin(), 0.0);
    EXPECT_EQ(m_Model.NumRanges(), 101u);
}

TEST_F(PropagationInit, CountsRangesAndDepths)
{
    ASSERT_TRUE(Init());
    EXPECT_EQ(m_Model.NumRanges(), 101u);
    // 0 to 20 m in 1 m steps.
    EXPECT_EQ(m_Model.NumDepths(), 21u);
    EXPECT_EQ(m_Model.ZTop(), 0.0);
    EXPECT_EQ(m_Model.ZBottom(), 20.0);
    EXPECT_EQ(m_Model.m_ModelInits, 1);

    // 0, 3, 6, 9 m; 20 m over steps of 3 m: trunc(20 / 3) + 1 = 7 rows, 20 / 6 apart.
    ASSERT_TRUE(m_Model.SetRanges(Length(0.0), Length(10.0), Length(3.0)));
    ASSERT_TRUE(m_Model.SetDepthInc(Length(3.0)));
    ASSERT_TRUE(Init());
    EXPECT_EQ(m_Model.NumRanges(), 4u);
    EXPECT_EQ(m_Model.NumDepths(), 7u);
    // Init overwrites the step that was set: rows 3 m apart would end at 18 m, while six gaps of
    // 20 / 6 m reach the bottom at 20 m. Code that needs the requested step must not read it back
    // after Init.
    EXPECT_EQ(m_Model.DepthInc(), 3.3333333333333335);

    // One range when the two ends meet.
    ASSERT_TRUE(m_Model.SetRanges(Length(50.0), Length(50.0), Length(1.0)));
    ASSERT_TRUE(Init());
    EXPECT_EQ(m_Model.NumRanges(), 1u);
}

TEST_F(PropagationInit, RefusesADepthStepLargerThanTheColumn)
{
    // With 25 m steps in 20 m of water the row count would be trunc(20 / 25) + 1 = 1, leaving no
    // gap to spread the depth over.
    ASSERT_TRUE(m_Model.SetDepthInc(Length(25.0)));
    test::LogCapture log;
    EXPECT_FALSE(Init());
    EXPECT_TRUE(log.HasError("Propagation depth increment is too large. Set propagation.depth_inc smaller"));
    // The refusal comes before the step is adjusted and before ModelInit is called.
    EXPECT_EQ(m_Model.DepthInc(), 25.0);
    EXPECT_EQ(m_Model.m_ModelInits, 0);
}

TEST_F(PropagationInit, RefusesARangeMaximumBelowTheMinimum)
{
    test::LogCapture log;
    // The setter stores reversed ends, so its result is not the point here; Init is what refuses
    // them.
    m_Model.SetRanges(Length(10.0), Length(5.0), Length(1.0));
    EXPECT_FALSE(Init());
    EXPECT_TRUE(log.HasError("Propagation - Range maximum (5 m) is below the minimum (10 m)"));
    EXPECT_EQ(m_Model.NumRanges(), 0u);

    // A step so small that no table of that many ranges could be held.
    m_Model.SetRanges(Length(0.0), Length(1000.0), Length(1e-7));
    // 1000 m in steps of 1e-7 m makes about 1e10 ranges, more than a 32-bit count can hold.
    EXPECT_FALSE(Init());
    EXPECT_EQ(log.Count(eLogType::Error, "Propagation - Too many ranges"), 1);
}

TEST_F(PropagationInit, NullPointerKeepsTheEarlierObjects)
{
    ASSERT_TRUE(Init());
    std::shared_ptr<Bottom> none;
    auto otherGrid = std::make_shared<FakeGrid>();
    test::LogCapture log;
    // Only the bottom is null. The new grid is valid, yet it must not replace the old one, so all
    // pointers have to be checked before any is stored.
    EXPECT_FALSE(m_Model.Init(otherGrid, none, m_Surface));
    EXPECT_TRUE(log.HasError("Propagation - Null pointer passed to initialization function"));
    EXPECT_EQ(m_Model.HeldBottom(), m_Bottom);
    EXPECT_EQ(m_Model.HeldGrid(), m_Grid);
}

TEST(Propagation, SetAnglesStoresUntilTheFirstRefusal)
{
    BareModel m;
    test::LogCapture log;
    EXPECT_TRUE(m.SetAngles(Angle(-90.0), Angle(90.0), Angle(1.0)));
    EXPECT_EQ(m.AngMin().deg(), -90.0);
    EXPECT_EQ(m.AngMax().deg(), 90.0);

    // The values are taken in the order minimum, maximum, increment, stopping at the first
    // refusal: -30 is stored, 95 is over the limit of 90, and the increment of 2 is never reached.
    // A false result can therefore leave a partly changed fan.
    EXPECT_FALSE(m.SetAngles(Angle(-30.0), Angle(95.0), Angle(2.0)));
    EXPECT_TRUE(log.HasWarning("Propagation - Maximum ray fan angle out of bounds"));
    EXPECT_EQ(m.AngMin().deg(), -30.0);
    EXPECT_EQ(m.AngMax().deg(), 90.0);
    EXPECT_EQ(m.AngInc().deg(), 1.0);

    EXPECT_FALSE(m.SetAngles(Angle(-91.0), Angle(10.0), Angle(2.0)));
    EXPECT_TRUE(log.HasWarning("Propagation - Minimum ray fan angle out of bounds"));
    EXPECT_EQ(m.AngMin().deg(), -30.0);

    // Here both ends pass and are stored before the zero increment is refused, so the old
    // increment of 1 remains.
    EXPECT_FALSE(m.SetAngles(Angle(-20.0), Angle(20.0), Angle(0.0)));
    EXPECT_TRUE(log.HasWarning("Propagation - Ray fan angle increment out of bounds"));
    EXPECT_EQ(m.AngMin().deg(), -20.0);
    EXPECT_EQ(m.AngMax().deg(), 20.0);
    EXPECT_EQ(m.AngInc().deg(), 1.0);

    EXPECT_FALSE(m.SetAngInc(Angle(-1.0)));
    // The maximum has a lower bound as well as an upper one.
    EXPECT_FALSE(m.SetAngMax(Angle(-90.5)));
    EXPECT_TRUE(m.SetAngMin(Angle(5.0)));
    EXPECT_EQ(m.AngMin().deg(), 5.0);
}

TEST(Propagation, CheckAnglesSwapsReversedEnds)
{
    BareModel m;
    // The setter checks each end against the bounds but not against the other, so a reversed fan
    // stays until CheckAngles puts it in order.
    ASSERT_TRUE(m.SetAngles(Angle(10.0), Angle(-10.0), Angle(1.0)));
    test::LogCapture log;
    EXPECT_TRUE(m.CheckAngles());
    EXPECT_EQ(log.Count(eLogType::Warning, "Propagation - Minimum and maximum angles swapped"), 1);
    EXPECT_EQ(m.AngMin(), Angle(-10.0));
    EXPECT_EQ(m.AngMax(), Angle(10.0));
    // The ends are now in order, so a second call changes nothing and the log still holds one
    // message.
    EXPECT_TRUE(m.CheckAngles());
    EXPECT_EQ(log.Size(), 1u);
}

TEST(Propagation, RangeSettersWarnButStore)
{
    BareModel m;
    test::LogCapture log;
    // The new minimum of 200 is above the old maximum of 100, but no warning comes: it is judged
    // against the maximum given in the same call.
    EXPECT_TRUE(m.SetRanges(Length(200.0), Length(1000.0), Length(5.0)));
    EXPECT_TRUE(log.Empty());
    EXPECT_EQ(m.RangeInc(), 5.0);

    // Equal ends draw both warnings but are stored, and Init accepts them as a single range.
    EXPECT_TRUE(m.SetRanges(Length(50.0), Length(50.0), Length(1.0)));
    EXPECT_EQ(log.Texts(eLogType::Warning),
              (std::vector<std::string>{"Propagation - Range minimum > maximum",
                                        "Propagation - Range maximum < minimum"}));
    EXPECT_EQ(m.RangeMin(), 50.0);
    EXPECT_EQ(m.RangeMax(), 50.0);

    // As with the angles, the ends are already stored when the increment is refused.
    EXPECT_FALSE(m.SetRanges(Length(0.0), Length(100.0), Length(0.0)));
    EXPECT_TRUE(log.HasError("Propagation - Range increment must be positive (0 m given)"));
    EXPECT_EQ(m.RangeMin(), 0.0);
    EXPECT_EQ(m.RangeMax(), 100.0);
    EXPECT_EQ(m.RangeInc(), 1.0);

    EXPECT_TRUE(m.SetRangeMin(Length(150.0)));
    // The log is not emptied between calls, so this count includes the warning from the equal ends
    // above.
    EXPECT_EQ(log.Count(eLogType::Warning, "Propagation - Range minimum > maximum"), 2);
    EXPECT_EQ(m.RangeMin(), 150.0);
    EXPECT_TRUE(m.SetRangeMax(Length(120.0)));
    EXPECT_EQ(log.Count(eLogType::Warning, "Propagation - Range maximum < minimum"), 2);
    EXPECT_EQ(m.RangeMax(), 120.0);
}

TEST(Propagation, StepSettersRefuseNonPositiveSteps)
{
    BareModel m;
    test::LogCapture log;
    EXPECT_FALSE(m.SetRangeInc(Length(-2.0)));
    EXPECT_FALSE(m.SetDepthInc(Length(0.0)));
    EXPECT_TRUE(log.HasError("Propagation - Range increment must be positive (-2 m given)"));
    EXPECT_TRUE(log.HasError("Propagation - Depth increment must be positive (0 m given)"));
    EXPECT_EQ(m.RangeInc(), 1.0);
    EXPECT_EQ(m.DepthInc(), 1.0);
    EXPECT_TRUE(m.SetDepthInc(Length(0.5)));
    EXPECT_EQ(m.DepthInc(), 0.5);
}

TEST(Propagation, ModesLimitsAndSwitches)
{
    BareModel m;
    EXPECT_TRUE(m.SetEigenrayMode(Propagation::TwoD));
    // An enumeration value the setter does not accept leaves the earlier mode in place.
    EXPECT_FALSE(m.SetEigenrayMode(static_cast<Propagation::EigenrayModes>(3)));
    EXPECT_EQ(m.EigenrayMode(), Propagation::TwoD);
    EXPECT_TRUE(m.SetMaxBtmBounce(3));
    // Zero is a valid limit for surface bounces, unlike for the range and depth steps.
    EXPECT_TRUE(m.SetMaxSrfBounce(0));
    EXPECT_TRUE(m.SetMaxVertex(7));
    EXPECT_TRUE(m.SetMaxTgtEigenrays(9));
    EXPECT_EQ(m.MaxBtmBounce(), 3u);
    EXPECT_EQ(m.MaxSrfBounce(), 0u);
    EXPECT_EQ(m.MaxVertex(), 7u);
    EXPECT_EQ(m.MaxTgtEigenrays(), 9u);
    m.SetUseAttenuation(false);
    EXPECT_FALSE(m.UseAttenuation());
}

TEST_F(PropagationInit, TimeMinUsesTheMeanSoundSpeed)
{
    // One layer 0-100 m taking the speed at its lower edge: mean 1520 m/s.
    ASSERT_TRUE(m_Grid->SetSSP({Length(0.0), Length(100.0)}, {1480, 1520}));
    m_Model.SetRanges(Length(152.0), Length(300.0), Length(1.0));
    ASSERT_TRUE(Init());
    // The time is the minimum range over the mean speed: 152 m / 1520 m/s = 0.1 s. Averaging the
    // two given speeds to 1500 m/s would give about 0.1013 s and fail.
    EXPECT_DOUBLE_EQ(m_Model.TimeMin(), 0.1);
}

TEST(Propagation, StrictComputationIsRefusedByTheBase)
{
    BareModel m;
    Eigenrays* none = nullptr;
    test::LogCapture log;
    // The base refuses without needing a place for results, so a null pointer is enough here.
    EXPECT_FALSE(m.ComputeEigenraysStrict(Eigen::Vector3d::Zero(), none));
    EXPECT_TRUE(log.HasError("Unsupported propagation method"));
}

} // namespace
} // namespace talv::prop
