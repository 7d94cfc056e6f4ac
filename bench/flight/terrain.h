// The ground under the approach, described in the runway's frame so that
// it always meets the runway: its height above the threshold's elevation as
// a profile along the extended centreline, the same across it (ridges lie
// square to the approach). Flat, at the threshold's elevation, unless a
// profile is given; between the profile's points the ground is straight,
// beyond its ends it keeps the end's height.
#pragma once

#include <span>
#include <vector>

namespace flight {

struct TerrainPoint {
  double distanceM = 0.0;  // before the threshold along the centreline (negative past it)
  double heightM = 0.0;    // above the threshold's elevation
};

class Terrain {
 public:
  Terrain() = default;
  // Throws std::invalid_argument naming the first point it cannot take:
  // distances must be finite and strictly increasing, heights -1000 to 9000 m.
  explicit Terrain(std::vector<TerrainPoint> profile);
  // Flat to `startM` before the threshold, rising evenly by `riseM` to
  // `endM`, level beyond: a slope under the approach for the radar altimeter.
  static Terrain RisingUnderApproach(double riseM, double startM, double endM);

  // Height above the threshold's elevation at this distance before it.
  double HeightM(double distanceToThresholdM) const;
  bool flat() const { return profile_.empty(); }
  std::span<const TerrainPoint> profile() const { return profile_; }

 private:
  std::vector<TerrainPoint> profile_;
};

}  // namespace flight
