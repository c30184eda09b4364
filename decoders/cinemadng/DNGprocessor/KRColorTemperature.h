#pragma once

#include "decoders/cinemadng/DNGprocessor/KRXYCoordinate.h"

#include <atomic>

// A correlated colour temperature in kelvin and a tint (the signed distance from the Planckian
// locus along the isotemperature line in CIE 1960 uv, times −3000), found from an xy
// chromaticity by Robertson's method in double precision. Each property is read and written
// whole from any thread.
class KRColorTemperature
{
public:
    KRColorTemperature(double temperature, double tint);
    explicit KRColorTemperature(KRXYCoordinate xy);

    // Sets temperature, then tint.
    void updateTemperatureAndTintWithXYCoordinate(KRXYCoordinate xy);

    double temperature() const { return fTemperature.load(); }
    void setTemperature(double kelvin) { fTemperature.store(kelvin); }
    double tint() const { return fTint.load(); }
    void setTint(double tint) { fTint.store(tint); }

private:
    std::atomic<double> fTemperature{0};
    std::atomic<double> fTint{0};
};
