// Starting FlightGear for the bench, and ending it.
//
// Headless (the default) it runs inside its own D-Bus session and virtual X
// display (`dbus-run-session -- xvfb-run ...`, which it needs to start at
// all as root on a machine with no desktop), draws nothing but an empty
// sky, and keeps to about one processor. In a window it runs on the user's
// own display and draws everything. Either way it opens its property server
// on a loopback port and writes everything it says into a log file.
//
// Starting waits, at most `startLimit`, until the property server answers
// and the flight model is running. When FlightGear ends before that, or the
// wait runs out, the error carries FlightGear's last lines from its log.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/flightgear/navdata.h"

namespace flightgear {

struct LaunchOptions {
  std::filesystem::path fgfs = "/usr/games/fgfs";
  std::string aircraft = "c172p";
  // Placed in the air on the runway's final approach.
  std::string airport = "KSFO";
  std::string runway = "28L";
  double distanceNm = 8.0;  // before the runway
  double altitudeFt = 2000.0;
  double airspeedKt = 90.0;
  std::optional<double> headingDeg;  // true; unset: the runway's heading
  // Or placed here instead (the airport, runway and distance then unused).
  std::optional<GeoPoint> position;
  double nav1FrequencyMhz = 109.55;
  double speedUp = 1.0;
  // The property server's port on the loopback; 0 picks a free one.
  uint16_t port = 0;
  bool headless = true;
  int firstDisplay = 150;  // xvfb-run takes the first free display from here
  int maxFps = 120;        // FlightGear's frame rate at most
  // FlightGear's settings folder (FG_HOME), apart from the user's. It keeps
  // FlightGear's navigation cache from one start to the next; settings are
  // restored to their defaults at every start and never saved. Empty: a
  // folder beside the log, named like it with ".home".
  std::filesystem::path home;
  std::filesystem::path log = "flightgear.log";
  std::chrono::seconds startLimit{240};
  std::vector<std::string> extra;  // more fgfs options, passed as they are
};

class FlightGearProcess {
 public:
  // Starts FlightGear and waits until it flies. Throws FlightGearError.
  explicit FlightGearProcess(const LaunchOptions& options);
  // Ends FlightGear and everything it started (the display, the D-Bus
  // session): asked to stop, then, after 10 seconds, made to.
  ~FlightGearProcess();
  FlightGearProcess(const FlightGearProcess&) = delete;
  FlightGearProcess& operator=(const FlightGearProcess&) = delete;

  uint16_t port() const { return port_; }
  const std::filesystem::path& log() const { return options_.log; }
  // The command that was started, one argument an element.
  const std::vector<std::string>& command() const { return command_; }
  // The last `count` lines FlightGear wrote.
  std::string LastLines(int count) const;
  // Seconds from start until FlightGear flew.
  double startSeconds() const { return startSeconds_; }

  // The command line for these options and property-server port.
  static std::vector<std::string> CommandLine(const LaunchOptions& options, uint16_t port);

 private:
  void WaitUntilFlying();
  void Stop();
  bool Exited();

  LaunchOptions options_;
  uint16_t port_ = 0;
  std::vector<std::string> command_;
  pid_t pid_ = -1;  // the session leader: its process group is FlightGear's
  // A process that ends FlightGear should the bench end first, and the
  // pipe whose closing tells it so.
  pid_t guardian_ = -1;
  int guardWrite_ = -1;
  std::optional<int> exitStatus_;
  double startSeconds_ = 0.0;
};

// The last `count` lines of a text file ("" when it cannot be read).
std::string LastLinesOf(const std::filesystem::path& file, int count);

}  // namespace flightgear
