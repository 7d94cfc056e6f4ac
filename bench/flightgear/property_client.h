// A client of FlightGear's property server: the telnet interface that
// `fgfs --telnet=...` opens, switched to data mode, where `get PATH`
// answers the bare value on one line and `set PATH VALUE` answers nothing.
//
// Every `get` of a batch goes out in one write and FlightGear answers them
// all in the frame it reads them, so a whole frame's values cost one round
// trip. `set` lines are queued and go out with the next batch or `Flush`.
// Every wait is bounded; a server that does not answer in time, closes the
// connection or answers out of turn is an error naming its address.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace flightgear {

// Whatever goes wrong between the bench and FlightGear.
class FlightGearError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class PropertyClient {
 public:
  // Connects to the property server at host:port and switches it to data
  // mode. Throws FlightGearError naming the address when no server answers
  // within `timeout`.
  PropertyClient(std::string host, uint16_t port, std::chrono::milliseconds timeout);
  ~PropertyClient();
  PropertyClient(const PropertyClient&) = delete;
  PropertyClient& operator=(const PropertyClient&) = delete;

  // The values of these properties, in their order, as FlightGear writes
  // them; an empty string for a property that does not exist. Sends the
  // queued `set` lines first, in the same write.
  std::vector<std::string> Get(std::span<const std::string> paths);
  std::string Get(const std::string& path);

  // Queues `set PATH VALUE`. A path starts with '/' and holds no blank or
  // line break, a value no line break; anything else is refused with
  // std::invalid_argument naming it, and nothing is queued.
  void Set(std::string_view path, std::string_view value);
  void Set(std::string_view path, double value);
  // Sends the queued `set` lines now.
  void Flush();

  // "host:port", for messages.
  const std::string& address() const { return address_; }
  // Round trips so far (one per `Get` batch).
  int64_t roundTrips() const { return roundTrips_; }

 private:
  struct Connection;
  void Send(const std::string& text);
  std::string ReadLine();

  std::string address_;
  std::chrono::milliseconds timeout_;
  std::unique_ptr<Connection> connection_;
  std::string pending_;  // queued `set` lines
  int64_t roundTrips_ = 0;
};

// A TCP port on the loopback that nothing listens on now, for a server
// about to be started.
uint16_t FreeLoopbackPort();

}  // namespace flightgear
