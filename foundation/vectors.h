#pragma once
// 3-vectors and 3x3 matrices for the angle computations of the setup.

#include <algorithm>
#include <array>
#include <cmath>

namespace Uvector {

using TVector = std::array<double, 3>;  // x, y, z
using TMatrix = std::array<TVector, 3>; // three rows

inline double Norm(const TVector& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

inline double SkalarProduct(const TVector& u, const TVector& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// The angle between u and v in radians (0..pi); the cosine is clamped to
// [-1, 1].  Undefined for a zero vector.
inline double Angle(const TVector& u, const TVector& v)
{
    const double c = SkalarProduct(u, v) / (Norm(u) * Norm(v));
    return std::acos(std::clamp(c, -1.0, 1.0));
}

// M*v.
inline TVector MatrixMultiply(const TMatrix& M, const TVector& v)
{
    return {SkalarProduct(M[0], v), SkalarProduct(M[1], v), SkalarProduct(M[2], v)};
}

// v turned by Theta (radians, right-handed) about Axis.  Axis is expected to
// be a unit vector; it is not normalised here.
inline TVector Rotate(const TVector& v, const TVector& Axis, double Theta)
{
    const double a = Axis[0], b = Axis[1], c = Axis[2];
    const double co = std::cos(Theta), si = std::sin(Theta), t = 1.0 - co;
    const TMatrix R = {{{co + a * a * t, a * b * t - c * si, a * c * t + b * si},
                        {a * b * t + c * si, co + b * b * t, b * c * t - a * si},
                        {a * c * t - b * si, b * c * t + a * si, co + c * c * t}}};
    return MatrixMultiply(R, v);
}

} // namespace Uvector
