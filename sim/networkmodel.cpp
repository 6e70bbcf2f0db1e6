/*
 * Computes the simulated network as sums of slow sine waves of the time, on fixed per-phase bases
 * and harmonic shapes, and reduces harmonic amplitudes to a THD fraction.
 */
#include "sim/networkmodel.h"

#include <cmath>
#include <numbers>

namespace qzm::sim
{

namespace
{

double Wave(double seconds, double period, double phase)
{
    // Period in seconds, phase in radians; the phases used below are the phase index 0, 1 or 2 (or
    // twice that), not 120° steps.
    return std::sin(2.0 * std::numbers::pi * seconds / period + phase);
}

} // namespace

NetworkState NetworkAt(double t)
{
    static constexpr double kBaseP[3] = {30000.0, 26000.0, 22000.0};
    static constexpr double kVoltageOffset[3] = {0.6, -0.4, 0.2};
    // Odd harmonics dominate; the even ones are barely there.
    static constexpr double kVoltageShape[kHarmonicOrders] = {
        1.0, 0.0005, 0.012, 0.0005, 0.020, 0.0005, 0.010, 0.0005, 0.004, 0.0005, 0.005, 0.0005, 0.003, 0.0005, 0.002};
    static constexpr double kCurrentShape[kHarmonicOrders] = {1.0,   0.002, 0.060, 0.002, 0.090, 0.002, 0.040, 0.002,
                                                              0.015, 0.002, 0.020, 0.002, 0.010, 0.002, 0.005};
    NetworkState s;
    for (int ph = 0; ph < 3; ++ph) {
        // Example: L2 swings between 228.1 and 231.1 V over 97 s.
        s.voltage[ph] = 230.0 + 1.5 * Wave(t, 97.0, ph) + kVoltageOffset[ph];
        s.loadP[ph] = kBaseP[ph] * (1.0 + 0.15 * Wave(t, 300.0, 2.0 * ph));
        s.loadQ[ph] = s.loadP[ph] * (0.55 + 0.08 * Wave(t, 420.0, ph));
        for (int h = 0; h < kHarmonicOrders; ++h) {
            // The fundamental stays at 1.0; higher orders vary by ±10 % in the voltage and ±20 %
            // in the current, each order with its own period (60 s for index 1).
            const double swing = h == 0 ? 0.0 : 0.1 * Wave(t, 53.0 + 7.0 * h, ph);
            s.voltageHarmonics[ph][h] = kVoltageShape[h] * (1.0 + swing);
            s.currentHarmonics[ph][h] = kCurrentShape[h] * (1.0 + 2.0 * swing);
        }
    }
    s.frequency = 50.0 + 0.02 * Wave(t, 61.0, 0.0);
    s.temperature = 35.0 + 2.0 * Wave(t, 900.0, 0.0);
    return s;
}

double Thd(const std::array<double, kHarmonicOrders> &relative)
{
    double sum = 0.0;
    // Sums orders from index 1 on; example: the voltage shape as defined gives about 0.026, i.e.
    // 2.6 %.
    for (int h = 1; h < kHarmonicOrders; ++h)
        sum += relative[h] * relative[h];
    return std::sqrt(sum) / relative[0];
}

} // namespace qzm::sim
