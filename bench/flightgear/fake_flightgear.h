// A stand-in for FlightGear's property server, for the tests: it speaks the
// telnet interface's data mode (`get`, `set`) over a loopback port from a
// thread of its own, holds a property tree as a map of path to text, and
// keeps every line it was sent. Its clock moves one frame of FlightGear at
// every `get /sim/time/elapsed-sec`, as a real one moves between requests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace flightgear {

class FakeFlightGear {
 public:
  FakeFlightGear();
  ~FakeFlightGear();
  FakeFlightGear(const FakeFlightGear&) = delete;
  FakeFlightGear& operator=(const FakeFlightGear&) = delete;

  uint16_t port() const { return port_; }

  void Set(const std::string& path, const std::string& value);
  void Set(const std::string& path, double value);
  std::string Value(const std::string& path) const;
  // The lines received so far ("set /x 1", "get /y"), without line ends.
  std::vector<std::string> Received() const;
  // The `set` lines received for one path, their values in order.
  std::vector<std::string> SetsOf(const std::string& path) const;

  // The clock's step per frame; 0 stops it.
  void SetFrame(double seconds);
  // Sets a property once the clock reaches a time, as FlightGear's own
  // scripts do on its clock.
  void SetAt(double simTimeS, const std::string& path, const std::string& value);
  // Whenever `path` is set to `value`, sets `thenPath` to `thenValue`: the
  // flight model answering a control.
  void OnSet(const std::string& path, const std::string& value, const std::string& thenPath,
             const std::string& thenValue);
  // Reads nothing more and answers nothing: a server that hangs.
  void Hang();
  // Closes the connection at the next line it reads.
  void CloseOnNextLine();

 private:
  struct Server;
  struct Session;
  void Accept();
  void Read(const std::shared_ptr<Session>& session);
  void Handle(const std::string& line, std::string& answer, bool& close);

  mutable std::mutex mutex_;
  std::map<std::string, std::string> tree_;
  std::vector<std::string> received_;
  double frameS_ = 1.0 / 60.0;
  struct Timed {
    double atS;
    std::string path, value;
  };
  std::vector<Timed> timed_;
  struct Reaction {
    std::string path, value, thenPath, thenValue;
  };
  std::vector<Reaction> reactions_;
  bool hang_ = false;
  bool closeOnNext_ = false;
  std::vector<std::shared_ptr<Session>> hung_;  // connections left hanging
  std::unique_ptr<Server> server_;
  uint16_t port_ = 0;
  std::thread thread_;
};

// The property tree of a Cessna 172P flying level at 2,000 ft, 90 kt,
// heading 328, 8 NM before KSFO 28L, NAV1 on ISFO with both needles alive,
// its start-up over and its engine running.
void LoadCessnaOnFinal(FakeFlightGear& fg);

}  // namespace flightgear

namespace flightgear {
// FlightGear's data folder in small: Navaids/nav.dat.gz and
// Airports/apt.dat.gz with KSFO's runways 28L and 28R, their ILS ISFO
// (109.55) and IGWQ (111.70), and another localizer on 109.55 in Europe.
// As FlightGear has them, but for 10R's threshold, displaced 300 m here.
void WriteKsfoNavData(const std::filesystem::path& folder);
}  // namespace flightgear

namespace flightgear {
// The message of the FlightGearError `f` throws, or "" when it throws none.
std::string FailureOf(const std::function<void()>& f);
}  // namespace flightgear
