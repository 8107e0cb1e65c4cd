#pragma once
// A receiver of fixed beam widths and directivity with its received signals, for the noise tests and
// benchmark.

#include "environment/Grid.h"
#include "platform/Arrays.h"
#include "platform/Transducer.h"
#include "simulation/MpiHandler.h"
#include "simulation/ReceivedSignal.h"

#include <memory>

namespace talv::test
{

// Omnidirectional (directivity 1) with beam widths given in radians.
class BeamReceiver : public virtual Receiver
{
public:
    BeamReceiver(double horRad, double verRad) : m_Hor(horRad), m_Ver(verRad) {}
    std::string Name() const override { return "Beam"; }
    eTransducerType Type() const override { return eTransUser; }
    double GetDirectivity(double, double, const HorAngle&, const VerAngle&) const override { return 1.0; }
    HorAngle HorBeamWidth(double, double) const override { return HorAngle::FromRad(m_Hor); }
    VerAngle VerBeamWidth(double, double) const override { return VerAngle::FromRad(m_Ver); }
    bool Init() override { return true; }

private:
    double m_Hor;
    double m_Ver;
};

struct SNoiseRig
{
    std::shared_ptr<ReceiverArrayUser> receivers;
    std::shared_ptr<ReceivedSignals> signals;
    std::shared_ptr<Grid> grid = std::make_shared<Grid>();

    // Elements at 10 m depth, centre frequency f and bandwidth bw; n samples at fs.
    SNoiseRig(int elements, std::uint64_t n, double fs, double f, double bw, double horRad = 0.2,
              double verRad = 0.5)
    {
        TransducerList list;
        for (int i = 0; i < elements; ++i)
        {
            auto r = std::make_shared<BeamReceiver>(horRad, verRad);
            r->SetFrequency(f);
            r->SetBandwidth(bw);
            r->SetPosition(Eigen::Vector3d(0.0, 0.1 * i, 10.0));
            list.push_back(r);
        }
        receivers = std::make_shared<ReceiverArrayUser>(list);
        receivers->Init();
        signals = std::make_shared<ReceivedSignals>(std::uint64_t(elements), n, fs, 0.0);
        grid->SetDepthConst(Length(50.0));
        MpiHandler::SetNumRecvElem(elements);
    }
};

} // namespace talv::test
