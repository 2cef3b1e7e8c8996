#pragma once
// Particle identities and lists of atomic numbers shared by the model and the chart.

#include <array>
#include <cstdint>

// The identity of a particle: atomic number and mass (u).
struct TZandM {
    std::int32_t Z = 0;
    double M = 0;
};

// 1000 particle identities, filled from index 0; the count is kept by the user.
using TZandMList = std::array<TZandM, 1000>;
// 100 atomic numbers, filled from index 0; the count is kept beside it.
using TElementZList = std::array<std::int32_t, 100>;

namespace Umisc {
// Adds Z to the first Num entries unless it is among them (Num grows by one);
// with DoSort the first Num entries are then sorted ascending. A full list
// (Num == 100) takes nothing more.
void AddToElementZList(TElementZList& List, int& Num, int Z, bool DoSort);
// Appends an isotope unless one of equal Z and equal rounded mass is among
// the first Num entries; nothing once the list is full.
void AddToZandMList(TZandMList& List, int& Num, const TZandM& ZM);
} // namespace Umisc
