#pragma once
// A small world for the reverberation tests and benchmark: a level sea floor (or sea surface) on a
// grid, straight-line eigenrays, omnidirectional elements on a platform that stays put, and one
// received signal per receiver element.

#include "environment/Altimetry.h"
#include "environment/Bathymetry.h"
#include "environment/BathymetryKinds.h"
#include "environment/BottomLambertian.h"
#include "environment/Grid.h"
#include "platform/Arrays.h"
#include "platform/Platform.h"
#include "platform/TransducerKinds.h"
#include "propagation/Eigenrays.h"
#include "propagation/OcclusionNone.h"
#include "simulation/MpiHandler.h"
#include "simulation/ReceivedSignal.h"

#include <Eigen/Core>

#include <memory>

namespace talv::test
{

// Roughness magnitudes of 1 everywhere (the phases stay 0 without randomness).
class UnitMagnitudes : public IBathyMagGen
{
public:
    Eigen::MatrixXd Generate(unsigned nX, unsigned nY, int, double, double, double, double) override
    {
        return Eigen::MatrixXd::Ones(nY, nX);
    }
};

// Projector and receiver elements (omnidirectional unless given) at fixed positions, on a platform
// without a motion controller.
struct SReverbRig
{
    std::shared_ptr<Platform> platform = std::make_shared<Platform>();
    std::shared_ptr<Eigenrays> rays = std::make_shared<Eigenrays>();
    std::shared_ptr<ReceivedSignals> signals;
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();

    SReverbRig(const Eigen::Vector3d& projector, int numReceivers, double fs, double tmin, double duration,
               double depth, std::shared_ptr<Receiver> receiver = nullptr,
               std::shared_ptr<Projector> projectorElement = nullptr)
    {
        std::shared_ptr<Projector> proj = projectorElement
                                              ? projectorElement
                                              : std::shared_ptr<Projector>(std::make_shared<ProjectorOmni>());
        proj->SetPosition(projector);
        proj->SetFrequency(10000.0);
        proj->SetBandwidth(1000.0);
        proj->SetSL(1.0);
        auto projArray = std::make_shared<ProjectorArrayUser>(TransducerList{proj});
        projArray->Init();
        TransducerList receivers;
        for (int i = 0; i < numReceivers; ++i)
        {
            std::shared_ptr<Transducer> r = (i == 0 && receiver) ? std::shared_ptr<Transducer>(receiver)
                                                                 : std::make_shared<ReceiverOmni>();
            r->SetFrequency(10000.0);
            r->SetBandwidth(1000.0);
            r->SetPosition(projector + Eigen::Vector3d(0.0, 0.1 * i, 0.0));
            receivers.push_back(r);
        }
        auto recvArray = std::make_shared<ReceiverArrayUser>(receivers);
        recvArray->Init();
        platform->SetProjectors(projArray);
        platform->SetReceivers(recvArray);
        rays->SetIsUsingEigenrays(false);
        rays->SetSoundSpeed(Speed(1500.0));
        grid->SetDepthConst(Length(depth));
        const auto n = static_cast<std::uint64_t>(duration * fs);
        signals = std::make_shared<ReceivedSignals>(std::uint64_t(numReceivers), n, fs, tmin);
        MpiHandler::SetNumRecvElem(numReceivers);
    }
};

// A level sea floor at the grid's depth over [x0, x1] x [y0, y1] with step d, roughness magnitude 1.
inline std::shared_ptr<BathymetryFlat> FlatFloor(double x0, double x1, double y0, double y1, double d)
{
    auto b = std::make_shared<BathymetryFlat>();
    b->SetMagGen(std::make_shared<UnitMagnitudes>());
    b->SetDimensions(d, d, x0, y0, x1, y1);
    b->Generate();
    return b;
}

} // namespace talv::test
