/*
 * Computes distances between two points given as longitude (x) and latitude (y) in degrees, on a
 * sphere or on an ellipsoid with semi-axes a and b. Results come in the unit of the radius or axes
 * passed in. DsSurfaceDistance picks the method: equal axes use the closed great-circle formula,
 * others the iterative geodesic (Vincenty's inverse method). When that iteration does not settle,
 * the geodesic falls back on the great circle and on half the perimeter of the meridian ellipse.
 */
#include <cmath>
#include <numbers>

#include "zmprov/engine/spatial/point.h"

namespace zm {
namespace {

constexpr double kDegreesToRadians = std::numbers::pi / 180.0;
constexpr int kMaxIterations = 100;
constexpr double kConvergence = 1e-12;
constexpr double kEquatorTolerance = 2.220446049250313e-16;
constexpr double kSeriesSwitch = 0.28;
constexpr int kMaxSeriesTerms = 10000;

}  // namespace

// Takes the angle from both its sine and its cosine through atan2, which stays accurate for very
// close and nearly opposite points, where an arc cosine alone loses digits. From (0, 0) to (90, 0)
// a is 1 and b and c are about 0, so the result is r times pi/2.
double GreatCircleDistance(double x1, double y1, double x2, double y2, double r) {
  const double phi1 = y1 * kDegreesToRadians;
  const double phi2 = y2 * kDegreesToRadians;
  const double dl = (x2 - x1) * kDegreesToRadians;
  const double a = std::cos(phi2) * std::sin(dl);
  const double b = std::cos(phi1) * std::sin(phi2) - std::sin(phi1) * std::cos(phi2) * std::cos(dl);
  const double c = std::sin(phi1) * std::sin(phi2) + std::cos(phi1) * std::cos(phi2) * std::cos(dl);
  return r * std::atan2(std::sqrt(a * a + b * b), c);
}

double EllipsePerimeter(double a, double b) {
  if (a == b) return 2 * std::numbers::pi * a;
  // The formulas below expect a to be the longer axis.
  if (b > a) std::swap(a, b);
  if (b >= kSeriesSwitch * a) {
    // Gauss-Kummer: pi (a + b) sum (binomial(1/2, n))^2 h^n.
    const double h = ((a - b) / (a + b)) * ((a - b) / (a + b));
    double sum = 1;
    double binomial = 1;
    double power = 1;
    for (int n = 1; n < kMaxSeriesTerms; ++n) {
      binomial *= (0.5 - (n - 1)) / n;
      power *= h;
      const double next = sum + binomial * binomial * power;
      // Stops once a term is too small to change the sum in double precision.
      if (next == sum) break;
      sum = next;
    }
    return std::numbers::pi * (a + b) * sum;
  }
  // A flat ellipse: 4a E(e) with the complete elliptic integral from the arithmetic-geometric
  // mean, which converges quadratically where the series above would not.
  double an = 1;
  double gn = b / a;
  double cn2 = 1 - gn * gn;  // e^2
  double sum = cn2 / 2;
  double weight = 0.5;
  for (int n = 0; n < kMaxSeriesTerms && cn2 > 0; ++n) {
    const double next_a = (an + gn) / 2;
    const double next_g = std::sqrt(an * gn);
    const double c = (an - gn) / 2;
    weight *= 2;
    cn2 = c * c;
    const double next = sum + weight * cn2;
    an = next_a;
    gn = next_g;
    if (next == sum) break;
    sum = next;
  }
  const double e_integral = std::numbers::pi / (2 * an) * (1 - sum);
  return 4 * a * e_integral;
}

double DsGeodesicDistance(double x1, double y1, double x2, double y2, double a, double b) {
  const double f = (a - b) / a;
  const double L = (x2 - x1) * kDegreesToRadians;
  // Reduced latitudes, which map the ellipsoid's points onto an auxiliary sphere.
  const double U1 = std::atan((1 - f) * std::tan(y1 * kDegreesToRadians));
  const double U2 = std::atan((1 - f) * std::tan(y2 * kDegreesToRadians));
  const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
  const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);
  double lambda = L;
  double sin_sigma = 0, cos_sigma = 0, sigma = 0, cos2_alpha = 0, cos_2sm = 0;
  bool converged = false;
  for (int i = 0; i < kMaxIterations; ++i) {
    const double sin_l = std::sin(lambda), cos_l = std::cos(lambda);
    const double t1 = cosU2 * sin_l;
    const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cos_l;
    if (t1 == 0 && t2 == 0) return 0;  // coincident points
    sin_sigma = std::sqrt(t1 * t1 + t2 * t2);
    // The squares can underflow to zero although t1 or t2 is not zero; sin_sigma is a divisor
    // below.
    if (sin_sigma == 0) return 0;
    cos_sigma = sinU1 * sinU2 + cosU1 * cosU2 * cos_l;
    sigma = std::atan2(sin_sigma, cos_sigma);
    const double sin_alpha = cosU1 * cosU2 * sin_l / sin_sigma;
    cos2_alpha = 1 - sin_alpha * sin_alpha;
    // On an equatorial line cos2_alpha is 0 and the quotient is undefined; the term is then set to
    // 0.
    cos_2sm = cos2_alpha == 0 ? 0 : cos_sigma - 2 * sinU1 * sinU2 / cos2_alpha;
    const double k = f / 16 * cos2_alpha * (4 + f * (4 - 3 * cos2_alpha));
    const double next =
        L + (1 - k) * f * sin_alpha *
                (sigma + k * sin_sigma * (cos_2sm + k * cos_sigma * (2 * cos_2sm * cos_2sm - 1)));
    // Lambda is in radians, so the limit of 1e-12 is about 6 micrometres on a radius of 6400 km.
    const double change = std::fabs(next - lambda);
    lambda = next;
    if (change <= kConvergence) {
      converged = true;
      break;
    }
  }
  if (!converged) {
    // On opposite meridians the path runs over a pole, along half of the meridian ellipse.
    if (std::fabs(L) == std::numbers::pi) return EllipsePerimeter(a, b) / 2;
    const double limit = std::numbers::pi * std::sqrt(1 - f * f);
    if (std::fabs(y1) <= kEquatorTolerance && std::fabs(y2) <= kEquatorTolerance &&
        (std::fabs(L) <= limit || std::fabs(L) >= limit + std::numbers::pi)) {
      return GreatCircleDistance(x1, y1, x2, y2, a);
    }
    // Nearly antipodal points: a bound that is never below the true distance by much.
    return std::min(GreatCircleDistance(x1, y1, x2, y2, a), EllipsePerimeter(a, b) / 2);
  }
  // Uses the values left by the last iteration. As the axes approach each other, u2 and B go to 0
  // and A to 1, which leaves b times sigma, the arc on a sphere.
  const double u2 = cos2_alpha * (a * a - b * b) / (b * b);
  const double A = 1 + u2 / 16384 * (4096 + u2 * (-768 + u2 * (320 - 175 * u2)));
  const double B = u2 / 1024 * (256 + u2 * (-128 + u2 * (74 - 47 * u2)));
  const double delta_sigma = B * sin_sigma *
                             (cos_2sm + B / 4 *
                                            (cos_sigma * (2 * cos_2sm * cos_2sm - 1) -
                                             B / 6 * cos_2sm * (4 * sin_sigma * sin_sigma - 3) *
                                                 (4 * cos_2sm * cos_2sm - 3)));
  return b * A * (sigma - delta_sigma);
}

double DsSurfaceDistance(double x1, double y1, double x2, double y2, double a, double b) {
  if (a == b) return GreatCircleDistance(x1, y1, x2, y2, a);
  return DsGeodesicDistance(x1, y1, x2, y2, a, b);
}

}  // namespace zm
