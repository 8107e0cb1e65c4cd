#pragma once
// Ambient sea noise added to every receiver element's time series once per ping. At set-up two
// spectra over the receiver's band are computed for receiver element 0: thermal noise through the
// beam's solid angle, and the noise of wind and rain at the sea surface integrated over rings
// around the receiver through its directivity, with surface and bottom images. Per ping each
// element gets its own random-phase series from the two spectra.

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

namespace talv
{

class Eigenrays;
class FFT;
class Grid;
class Random;
class Receiver;
class ReceivedSignals;
class ReceiverArray;
namespace prop
{
class Propagation;
}

class Noise
{
public:
    Noise(std::shared_ptr<prop::Propagation> propagation, std::shared_ptr<Grid> grid,
          std::shared_ptr<ReceiverArray> receivers, std::shared_ptr<ReceivedSignals> signals);
    virtual ~Noise();
    Noise(const Noise&) = delete;
    Noise& operator=(const Noise&) = delete;

    /// Builds both spectra for the run (bin count from the signals' length and the receiver's band).
    virtual bool Init();
    /// Adds noise to every receiver element of this process.
    virtual bool CreateNoise();
    /// One element's noise from the spectra: random phases per bin (thermal and surface parts drawn
    /// separately, in that order), one backward transform, shifted up to the band's lower edge.
    virtual bool NoiseFromSpectra(std::uint64_t element, double fLow, double fHigh, int m,
                                  const std::vector<double>& thermal,
                                  const std::vector<std::complex<double>>& ambient,
                                  std::shared_ptr<ReceivedSignals> signals);

    bool SetRandomSeed(unsigned seed);
    /// Negative speeds and rates are refused with an error.
    bool SetWind(double wind);
    bool SetRainRate(double rate);
    bool SetdTemp(double difference);
    bool SetSurfZone(bool on);
    /// Null is refused with an error.
    bool SetRNG(std::shared_ptr<Random> rng);
    bool SetPropagation(std::shared_ptr<prop::Propagation> propagation);
    bool SetSurfaceEigenrays(std::shared_ptr<Eigenrays> eigenrays);
    /// Accepted and ignored: the path-based spectrum is not available.
    bool SetUsePaths(bool use);

    /// Thermal amplitude per bin i at f0 + i df: sqrt(thermal intensity x beam solid angle / 4 pi).
    bool SpectrumThermal(int m, double f0, double df, std::shared_ptr<Receiver> receiver,
                         std::vector<double>& out) const;
    /// Surface-noise amplitude per bin over the receiver's band (zero imaginary parts).
    bool SpectrumAmbient(std::shared_ptr<Receiver> receiver, int m,
                         std::vector<std::complex<double>>& out) const;
    bool SpectrumPaths(std::shared_ptr<Receiver> receiver, int m,
                       std::vector<std::complex<double>>& out) const;

    int NumBins() const { return m_NumBins; }
    unsigned Seed() const { return m_Seed; }
    double Wind() const { return m_Wind; }
    double RainRate() const { return m_RainRate; }
    double dTemp() const { return m_dTemp; }
    const std::vector<double>& ThermalSpectrum() const { return m_Thermal; }
    const std::vector<std::complex<double>>& AmbientSpectrum() const { return m_Ambient; }

protected:
    std::shared_ptr<Random> m_Random;
    std::shared_ptr<prop::Propagation> m_Propagation;
    std::shared_ptr<Grid> m_Grid;
    std::shared_ptr<Eigenrays> m_SurfaceEigenrays;
    std::shared_ptr<ReceiverArray> m_Receivers;
    std::shared_ptr<ReceivedSignals> m_Signals;
    std::vector<double> m_Thermal;
    std::vector<std::complex<double>> m_Ambient;
    bool m_bSurfaceEigenrays = false;
    bool m_bSurfZone = false;
    bool m_bUsePaths = false;
    double m_Wind = 3.0;
    double m_RainRate = 0.0;
    double m_dTemp = 0.0;
    std::int32_t m_NumBins = 0;
    std::uint32_t m_Seed = 1;
    /// The transform of one ping's length, kept so that every ping reuses its plan and buffers.
    std::unique_ptr<FFT> m_Fft;
    /// exp(i 2 pi fLow t) at every sample time, kept while the sampling and band stay the same.
    std::vector<std::complex<double>> m_Carrier;
    double m_CarrierDt = 0.0;
    double m_CarrierTMin = 0.0;
    double m_CarrierFLow = 0.0;
};

} // namespace talv
