#pragma once
// The sonar of the image-formation benchmarks: a 100 kHz, 20 kHz-wide basebanded pulse sampled at
// 40 kHz, two 0.1 m receiver elements (0.05 m half-spacing) and pings 0.1 m apart.

#include "simulation/BeamformerParams.h"

inline talv::SBeamformerParams BenchSonarParams()
{
    talv::SBeamformerParams p;
    p.sampleFreq = 40e3;
    p.soundSpeed = 1500.0;
    p.centreFreq = 100e3;
    p.bandwidth = 20e3;
    p.basebanded = true;
    p.projectorWidth = 0.1;
    p.receiverWidth = 0.1;
    p.halfElemSpacing = 0.05;
    p.recvElemHor = 2;
    p.recvElemVer = 1;
    p.deltaPing = 0.1;
    return p;
}
