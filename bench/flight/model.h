// The bench's own aircraft: the airframe behind the cockpit (cockpit.h: the
// pilot's hands, the autopilot, the panel lights), a runway with its ILS,
// the terrain under the approach and the wind, moved on one frame of 1/18 s
// at a time. The same settings and the same calls
// give the same flight, bit for bit, on every build.
//
// Set the runway first, then the terrain (it is described from the runway)
// and place the aircraft: placing resets the autopilot to disengaged with no
// mode, and puts the throttle where it holds the airspeed in level flight.
#pragma once

#include "bench/flight/aircraft.h"
#include "bench/flight/airframe.h"
#include "bench/flight/cockpit.h"
#include "bench/flight/ils.h"
#include "bench/flight/terrain.h"

namespace flight {

struct Placement {
  double eastM = 0.0;
  double northM = 0.0;
  double altitudeM = 0.0;   // above sea level, in the air; on the ground the terrain's
  double headingDeg = 0.0;  // true
  double airspeedKt = 0.0;  // indicated, 45 to 170, in the air
  bool onGround = false;    // standing, engine idle
};

struct Wind {
  double fromDeg = 0.0;  // true direction it blows from
  double speedKt = 0.0;  // 0 to 100, the same at every height
};

class Model final : public Cockpit {
 public:
  // The default runway (threshold at the frame's origin, course 360, sea
  // level, 3 degrees), flat terrain, calm air, the aircraft standing on the
  // threshold.
  Model();

  // Each throws std::invalid_argument naming the first value it cannot take,
  // and then changes nothing.
  void SetRunway(const RunwaySpec& spec);
  void SetTerrain(const Terrain& terrain);
  void SetWind(const Wind& wind);
  void Place(const Placement& placement);
  // Placed in level flight on the runway's extended centreline: `distanceM`
  // before the threshold, `offsetM` right of it, heading along the course
  // plus `interceptDeg`.
  void PlaceOnFinal(double distanceM, double offsetM, double altitudeM, double airspeedKt,
                    double interceptDeg = 0.0);

  const Ils& ils() const { return ils_; }
  const Terrain& terrain() const { return terrain_; }
  const Wind& wind() const { return wind_; }
  const Airframe& airframe() const { return airframe_; }
  // The ground's elevation above sea level at a point of the frame.
  double GroundElevationM(double eastM, double northM) const;

  // The engine behind the cockpit.
  void Step() override;
  ApproachGeometry Approach() const override { return ils_.Geometry(); }

 private:
  void ShowPanelLights(int /*level*/) override {}  // the cockpit's state shows them
  Instruments Read() const;
  void Refresh();

  Ils ils_;
  Terrain terrain_;
  Wind wind_;
  double windEastMps_ = 0.0;
  double windNorthMps_ = 0.0;
  Airframe airframe_;
  int64_t frame_ = 0;
  NavReceiver nav_;  // at the present position
};

}  // namespace flight
