/*
 * Adds ray arrivals to the received signals, one receiver and projector element pair at a time.
 * Both Calc overloads turn their input into a lookup from pair index to ray table; CalcTables
 * walks the pairs and hands tables with entries to AddPair, which weights each ray and asks
 * ComputeDopplerBin for its matrix row. Init has to store the arrays and signals first, since Calc
 * without them adds nothing and still returns true. Values accumulate in the shared
 * ReceivedSignals, which is not cleared here.
 */
#include "simulation/Impulses.h"

#include "environment/FakeGrid.h"
#include "platform/Arrays.h"
#include "platform/Platform.h"
#include "platform/Transducer.h"
#include "propagation/Eigenrays.h"
#include "simulation/ReceivedSignal.h"

#include <cmath>
#include <complex>

namespace talv
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// Unit vector of v and its length; a zero vector stays zero.
Eigen::Vector3d Unit(const Eigen::Vector3d& v, double& length)
{
    length = v.norm();
    // A platform at rest has zero velocity; dividing by its length would give NaN and spoil the
    // Doppler factor.
    return length > 0.0 ? Eigen::Vector3d(v / length) : Eigen::Vector3d::Zero();
}
} // namespace

bool Impulses::Init(std::shared_ptr<ProjectorArray> projectors, std::shared_ptr<ReceiverArray> receivers,
                    std::shared_ptr<ReceivedSignals> signals, std::shared_ptr<Platform> projectorPlatform,
                    std::shared_ptr<Platform> receiverPlatform, std::shared_ptr<FakeGrid> grid)
{
    m_Projectors = std::move(projectors);
    m_Receivers = std::move(receivers);
    m_Signals = std::move(signals);
    m_ProjectorPlatform = std::move(projectorPlatform);
    m_ReceiverPlatform = std::move(receiverPlatform);
    m_Grid = std::move(grid);
    return true;
}

bool Impulses::Calc(const Eigenrays* table)
{
    return CalcTables([table](std::uint64_t index) { return index == 0 ? table : nullptr; });
}

bool Impulses::Calc(const std::vector<std::shared_ptr<Eigenrays>>& tables)
{
    return CalcTables([&tables](std::uint64_t index) -> const Eigenrays*
                      { return index < tables.size() ? tables[index].get() : nullptr; });
}

bool Impulses::CalcTables(const std::function<const Eigenrays*(std::uint64_t)>& tableAt)
{
    if (!m_Receivers || m_Receivers->NumElem() == 0 || !m_Projectors || !m_Signals)
        return true;
    const std::uint64_t numProj = m_Projectors->NumElem();
    // The smaller count keeps i valid for both the receiver array and the signals.
    const std::uint64_t numRecv = std::min<std::uint64_t>(m_Receivers->NumElem(), m_Signals->NumElem());
    for (std::uint64_t i = 0; i < numRecv; ++i)
    {
        for (std::uint64_t j = 0; j < numProj; ++j)
        {
            // Projector elements vary fastest: with 3 of them, receiver 2 and projector 1 use
            // table 2 * 3 + 1 = 7.
            const Eigenrays* table = tableAt(i * numProj + j);
            if (table && table->Size() > 0)
                AddPair(j, i, *table);
        }
    }
    return true;
}

void Impulses::AddPair(std::uint64_t j, std::uint64_t i, const Eigenrays& table)
{
    const std::shared_ptr<Receiver> recv = m_Receivers->GetReceiver(i);
    const std::shared_ptr<Projector> proj = m_Projectors->GetProjector(j);
    if (!recv || !proj)
        return;
    // Cell (0, 0, 0) needs a table with entries, which CalcTables checks before the call.
    const Eigenrays::RayList& rays = table(0, 0, 0);
    ReceivedSignal& signal = m_Signals->Signal(i);
    ReceivedSignal::Samples& series = m_Signals->GetSignal(i);
    Eigen::MatrixXcd& doppler = signal.GetDopplerSignal();
    const double tmin = m_Signals->TMin();
    const double dt = m_Signals->Dt();
    const std::uint64_t n = std::min<std::uint64_t>(m_Signals->NumTime(), series.size());
    const double sl = proj->GetSL();
    const double f = proj->Frequency();
    const Eigen::Vector3d& sp = proj->Position();
    const Eigen::Vector3d& sr = recv->Position();
    // One horizontal bearing, projector to receiver, serves every ray of the pair; rays differ in
    // their vertical angles.
    const Angle bearing = Angle::FromRad(std::atan2(sr.y() - sp.y(), sr.x() - sp.x()));
    const HorAngle toward(bearing);
    const HorAngle back = HorAngle::FromRad(bearing.rad() + kPi);
    for (const SEigenray& ray : rays)
    {
        const double dp =
            proj->GetDirectivity(f, ray.m_PathLength, toward, VerAngle::FromRad(ray.m_LaunchAngle));
        // The arrival angle is the ray's direction of travel (positive down); the receiver looks back
        // along the ray, so the vertical angle turns with the horizontal one.
        const double dr =
            recv->GetDirectivity(f, ray.m_PathLength, back, VerAngle::FromRad(-ray.m_ArrivalAngle));
        const std::int32_t k = m_Signals->GetTimePos(ray.m_TravelTime);
        if (k < 0)
            continue;
        const std::int32_t bin = ComputeDopplerBin(j, i, ray, bearing, sp);
        // The matrix and the series have their own sizes, so both are checked before either is
        // written: an arrival goes into both or into neither.
        if (std::uint64_t(k) >= n || Eigen::Index(k) >= doppler.cols() || bin < 0 || bin >= doppler.rows())
            continue;
        // The phase covers the time between the arrival and its sample at tmin + k dt. With tmin 1
        // s, dt 1 ms, k = 10 and a travel time of 1.0104 s, 0.4 ms remain, which at 1000 Hz is 0.4
        // cycle or 2.513 rad, plus the ray's own phase.
        const double psi = ((ray.m_TravelTime - k * dt) - tmin) * 2.0 * kPi * f + ray.m_Phase;
        const std::complex<double> a = std::polar(ray.m_Amplitude * sl * dp * dr, psi);
        doppler(bin, k) += a;
        series[std::uint64_t(k)] += a;
    }
}

std::int32_t Impulses::ComputeDopplerBin(std::uint64_t /*projector*/, std::uint64_t receiver,
                                         const SEigenray& ray, const Angle& bearing,
                                         const Eigen::Vector3d& projectorPos) const
{
    // Without Doppler every arrival shares row 0.
    if (!m_Signals || receiver >= m_Signals->NumElem() || !m_Signals->Signal(receiver).UseDoppler())
        return 0;
    const Eigen::Vector3d vs =
        m_ProjectorPlatform ? m_ProjectorPlatform->Velocity() : Eigen::Vector3d::Zero();
    const Eigen::Vector3d vr = m_ReceiverPlatform ? m_ReceiverPlatform->Velocity() : Eigen::Vector3d::Zero();
    const double c = m_Grid ? m_Grid->SoundSpeed(0.0, projectorPos.z()) : 1500.0;
    const double b = bearing.rad();
    const double a = ray.m_LaunchAngle, a2 = ray.m_ArrivalAngle;
    double lus = 0, lur = 0, lvs = 0, lvr = 0;
    const Eigen::Vector3d us =
        Unit(Eigen::Vector3d(std::cos(a) * std::cos(b), std::cos(a) * std::sin(b), std::sin(a)), lus);
    const Eigen::Vector3d ur =
        Unit(Eigen::Vector3d(std::cos(a2) * std::cos(b), std::cos(a2) * std::sin(b), std::sin(a2)), lur);
    const Eigen::Vector3d vsu = Unit(vs, lvs);
    const Eigen::Vector3d vru = Unit(vr, lvr);
    // Each length times the dot product of unit vectors is the platform's speed along the ray. A
    // receiver moving at 5 m/s against the ray, with c = 1500 and the projector at rest, gives
    // 1505 / 1500 = 1.0033.
    const double factor = (c - lvr * ur.dot(vru)) / (c - us.dot(vsu) * lvs);
    return m_Signals->Signal(receiver).DopplerBin(factor);
}

} // namespace talv
