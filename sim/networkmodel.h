#pragma once

// A small three-phase network for the live readings: a load that breathes
// slowly around its mean, voltages near 230 V, a few harmonics. Pure
// functions of the time since the simulator started.

#include <array>

namespace qzm::sim
{

inline constexpr int kHarmonicOrders = 15;

struct NetworkState {
    std::array<double, 3> voltage{}; // V, phase to neutral
    std::array<double, 3> loadP{};   // W, before compensation
    std::array<double, 3> loadQ{};   // var, inductive load before compensation
    double frequency = 50.0;         // Hz
    double temperature = 35.0;       // °C inside the controller
    // Harmonic amplitudes 1..15 relative to the fundamental (index 0 = 1.0).
    std::array<std::array<double, kHarmonicOrders>, 3> voltageHarmonics{};
    std::array<std::array<double, kHarmonicOrders>, 3> currentHarmonics{};
};

NetworkState NetworkAt(double seconds);

// Total harmonic distortion from relative amplitudes, as a fraction.
double Thd(const std::array<double, kHarmonicOrders> &relative);

} // namespace qzm::sim
