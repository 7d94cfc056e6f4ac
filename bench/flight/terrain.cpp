/*
 * Terrain keeps a profile of heights by distance before the threshold. The constructor checks the
 * count, the ranges and strictly increasing distances. RisingUnderApproach builds a two-point
 * profile from checked bounds. HeightM interpolates straight between points and holds the end
 * heights beyond them; a default Terrain has no points and reads 0 everywhere.
 */
#include "base/format.h"
#include "bench/flight/terrain.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "bench/flight/checks.h"

namespace flight {

Terrain::Terrain(std::vector<TerrainPoint> profile) : profile_(std::move(profile)) {
  if (profile_.empty()) throw std::invalid_argument("terrain profile has no point");
  if (profile_.size() > 10000) {
    throw std::invalid_argument("terrain profile has " + std::to_string(profile_.size()) +
                                " points, more than 10000");
  }
  // Points are numbered from 1 in the messages, and the first bad one throws.
  for (size_t i = 0; i < profile_.size(); ++i) {
    const std::string where = "terrain point " + std::to_string(i + 1);
    RequireRange(where + " distance", profile_[i].distanceM, -1.0e6, 1.0e6, "m");
    RequireRange(where + " height", profile_[i].heightM, -1000.0, 9000.0, "m");
    // Strict increase keeps every interpolation span non-zero, so HeightM never divides by zero.
    if (i > 0 && !(profile_[i].distanceM > profile_[i - 1].distanceM)) {
      throw std::invalid_argument(where + " distance " + base::Number(profile_[i].distanceM) +
                                  " m does not lie beyond the point before it");
    }
  }
}

Terrain Terrain::RisingUnderApproach(double riseM, double startM, double endM) {
  RequireRange("terrain rise", riseM, -1000.0, 3000.0, "m");
  RequireRange("terrain rise start", startM, 0.0, 1.0e5, "m");
  RequireRange("terrain rise end", endM, 0.0, 1.0e5, "m");
  if (!(endM > startM)) {
    throw std::invalid_argument("terrain rise end " + base::Number(endM) +
                                " m does not lie beyond its start " + base::Number(startM) + " m");
  }
  // Before startM the front point holds the height at 0, and beyond endM the back point holds it
  // at riseM.
  return Terrain({{startM, 0.0}, {endM, riseM}});
}

double Terrain::HeightM(double distanceToThresholdM) const {
  if (profile_.empty()) return 0.0;
  if (distanceToThresholdM <= profile_.front().distanceM) return profile_.front().heightM;
  if (distanceToThresholdM >= profile_.back().distanceM) return profile_.back().heightM;
  // With both ends handled above, the first point strictly beyond the distance is never the first
  // or past the last, so next - 1 is valid. Example: points (0, 0) and (1000, 100) at 250 m give f
  // = 0.25 and 25 m.
  const auto next =
      std::upper_bound(profile_.begin(), profile_.end(), distanceToThresholdM,
                       [](double d, const TerrainPoint& p) { return d < p.distanceM; });
  const TerrainPoint& b = *next;
  const TerrainPoint& a = *(next - 1);
  const double f = (distanceToThresholdM - a.distanceM) / (b.distanceM - a.distanceM);
  return a.heightM + f * (b.heightM - a.heightM);
}

}  // namespace flight
