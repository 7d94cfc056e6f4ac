/*
 * Runs a loopback TCP server on its own thread that reads newline-ended lines, records each one,
 * answers `get` from a map of path to text and stores `set` values. Each `get` of the clock path
 * advances the clock by frameS_ and applies any timed sets now due; each `set` then fires the
 * reactions whose path and value match. The io thread's handlers and the test thread's setters
 * both touch this state, so all of it sits behind mutex_. The file also writes small gzipped
 * navaid and airport files, and turns a thrown FlightGearError into its message.
 */
#include "bench/flightgear/fake_flightgear.h"

#include <zlib.h>

#include <asio.hpp>
#include <charconv>
#include <cstdio>

#include "bench/flightgear/property_client.h"

namespace flightgear {

namespace {
// The clock's value is parsed and rewritten as text on each read, so it must hold a number.
const std::string kClock = "/sim/time/elapsed-sec";

// Writes the shortest text that reads back as the same double, for example 100.5 as "100.5".
std::string Text(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return std::string(text, end);
}
}  // namespace

struct FakeFlightGear::Server {
  asio::io_context io;
  // Port 0 lets the system choose a free port, which the constructor reads back.
  asio::ip::tcp::acceptor acceptor{io,
                                   asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
};

struct FakeFlightGear::Session {
  explicit Session(asio::ip::tcp::socket s) : socket(std::move(s)) {}
  asio::ip::tcp::socket socket;
  asio::streambuf input;
};

// The first accept is queued before the thread starts, since io.run returns at once when it has no
// work; the clock starts at 100 s.
FakeFlightGear::FakeFlightGear() : server_(std::make_unique<Server>()) {
  port_ = server_->acceptor.local_endpoint().port();
  Set(kClock, 100.0);
  Accept();
  thread_ = std::thread([this] { server_->io.run(); });
}

// Each accepted connection starts its own read chain and queues the next accept; an accept error
// ends the chain, and no further connections are taken.
void FakeFlightGear::Accept() {
  server_->acceptor.async_accept(
      [this](const std::error_code& error, asio::ip::tcp::socket socket) {
        if (error) return;
        std::error_code ignored;
        // Turns off Nagle's algorithm so short answers are not held back; a failure to set the
        // option is ignored.
        socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        Read(std::make_shared<Session>(std::move(socket)));
        Accept();
      });
}

// Reads one line at a time; the shared_ptr captured in the handler keeps the session alive from
// one read to the next.
void FakeFlightGear::Read(const std::shared_ptr<Session>& session) {
  asio::async_read_until(
      session->socket, session->input, '\n',
      [this, session](const std::error_code& error, std::size_t) {
        if (error) return;
        std::string line;
        std::istream in(&session->input);
        std::getline(in, line);
        // Strips the CR of a CRLF line end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::string answer;
        bool close = false;
        // Handle takes mutex_ itself, so it must run before the lock below is taken.
        Handle(line, answer, close);
        {
          std::lock_guard lock(mutex_);
          // A hung session stays alive in hung_, so its socket remains open but no read or write
          // is queued on it.
          if (hang_) {
            hung_.push_back(session);  // open, but read no more and answer nothing
            return;
          }
        }
        if (close) {
          session->socket.close();
          return;
        }
        if (!answer.empty()) {
          // asio::buffer does not copy, so the text lives in a shared_ptr held by the write
          // handler until the write completes.
          auto text = std::make_shared<std::string>(answer);
          asio::async_write(session->socket, asio::buffer(*text),
                            [text, session](const std::error_code&, std::size_t) {});
        }
        // Queues the next read without waiting for the write to finish.
        Read(session);
      });
}

// Stopping the io_context makes run return, so the join does not wait on open connections.
FakeFlightGear::~FakeFlightGear() {
  server_->io.stop();
  thread_.join();
  hung_.clear();  // their sockets before the io_context they belong to
}

void FakeFlightGear::Handle(const std::string& line, std::string& answer, bool& close) {
  std::lock_guard lock(mutex_);
  received_.push_back(line);
  // The flag is never cleared here, so from then on each line on any connection is recorded and
  // then closes that connection.
  if (closeOnNext_) {
    close = true;
    return;
  }
  if (line.starts_with("get ")) {
    const std::string path = line.substr(4);
    // Worked: at 100 s with a 1/60 s frame, the reply is about 100.0167, because the step comes
    // before the lookup. Timed sets at or before the new time are applied and removed.
    if (path == kClock) {
      double now = 0.0;
      const std::string& text = tree_[kClock];
      // Clock text that does not parse leaves now at 0.
      std::from_chars(text.data(), text.data() + text.size(), now);
      tree_[kClock] = Text(now + frameS_);
      std::erase_if(timed_, [&](const Timed& t) {
        if (t.atS > now + frameS_) return false;
        tree_[t.path] = t.value;
        return true;
      });
    }
    const auto it = tree_.find(path);
    // An unknown path gets an empty line, not an error.
    answer = (it == tree_.end() ? std::string() : it->second) + "\r\n";
  } else if (line.starts_with("set ")) {
    // A set line with no space after its path is ignored; the value is everything after that
    // space, spaces included.
    const std::size_t space = line.find(' ', 4);
    if (space != std::string::npos) {
      const std::string path = line.substr(4, space - 4);
      const std::string value = line.substr(space + 1);
      tree_[path] = value;
      // Reactions run in the order they were added; a match writes straight into the tree and
      // fires no further reactions.
      for (const Reaction& r : reactions_) {
        if (r.path == path && r.value == value) tree_[r.thenPath] = r.thenValue;
      }
    }
  }
}

void FakeFlightGear::Set(const std::string& path, const std::string& value) {
  std::lock_guard lock(mutex_);
  tree_[path] = value;
}

void FakeFlightGear::Set(const std::string& path, double value) { Set(path, Text(value)); }

std::string FakeFlightGear::Value(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto it = tree_.find(path);
  return it == tree_.end() ? std::string() : it->second;
}

std::vector<std::string> FakeFlightGear::Received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

// Requiring the space after the path keeps /x from matching /xy.
std::vector<std::string> FakeFlightGear::SetsOf(const std::string& path) const {
  std::vector<std::string> values;
  const std::string prefix = "set " + path + " ";
  for (const std::string& line : Received()) {
    if (line.starts_with(prefix)) values.push_back(line.substr(prefix.size()));
  }
  return values;
}

void FakeFlightGear::SetFrame(double seconds) {
  std::lock_guard lock(mutex_);
  frameS_ = seconds;
}

// Timed sets are applied only when the clock path is read, at or after their time.
void FakeFlightGear::SetAt(double simTimeS, const std::string& path, const std::string& value) {
  std::lock_guard lock(mutex_);
  timed_.push_back({simTimeS, path, value});
}

void FakeFlightGear::OnSet(const std::string& path, const std::string& value,
                           const std::string& thenPath, const std::string& thenValue) {
  std::lock_guard lock(mutex_);
  reactions_.push_back({path, value, thenPath, thenValue});
}

void FakeFlightGear::Hang() {
  std::lock_guard lock(mutex_);
  hang_ = true;
}

void FakeFlightGear::CloseOnNextLine() {
  std::lock_guard lock(mutex_);
  closeOnNext_ = true;
}

// Its nav values put the localizer needle at full scale (1) and the glide slope near it (0.9).
void LoadCessnaOnFinal(FakeFlightGear& fg) {
  const std::pair<const char*, const char*> tree[] = {
      {"/sim/fdm-initialized", "true"},
      {"/sim/signals/fdm-initialized", "true"},
      {"/sim/model-hz", "120"},
      {"/sim/freeze/master", "false"},
      {"/sim/frame-rate", "60"},
      {"/sim/speed-up", "1"},
      {"/position/latitude-deg", "37.537224"},
      {"/position/longitude-deg", "-122.218077"},
      {"/position/altitude-ft", "2017.5"},
      {"/position/altitude-agl-ft", "2018.3"},
      {"/position/ground-elev-m", "-0.8"},
      {"/orientation/heading-deg", "328"},
      {"/orientation/track-deg", "327"},
      {"/orientation/roll-deg", "0"},
      {"/orientation/pitch-deg", "1.5"},
      {"/orientation/roll-rate-degps", "0"},
      {"/orientation/pitch-rate-degps", "0"},
      {"/instrumentation/airspeed-indicator/indicated-speed-kt", "90"},
      {"/fdm/jsbsim/velocities/vtrue-kts", "92.7"},
      {"/velocities/groundspeed-kt", "93"},
      {"/velocities/vertical-speed-fps", "0"},
      {"/gear/gear[1]/wow", "false"},
      {"/gear/gear[2]/wow", "false"},
      {"/instrumentation/nav/nav-id", "ISFO"},
      {"/instrumentation/nav/in-range", "true"},
      {"/instrumentation/nav/nav-loc", "true"},
      {"/instrumentation/nav/heading-needle-deflection-norm", "1"},
      {"/instrumentation/nav/nav-distance", "18300"},
      {"/instrumentation/nav/gs-in-range", "true"},
      {"/instrumentation/nav/has-gs", "true"},
      {"/instrumentation/nav/gs-needle-deflection-norm", "0.9"},
      {"/instrumentation/nav/gs-needle-deflection-deg", "0.63"},
      {"/instrumentation/nav/gs-distance", "15200"},
      {"/controls/engines/engine/throttle", "0.75"},
      // The c172p's start-up over: the starter released, the primer done, the engine running.
      {"/controls/switches/starter", "false"},
      {"/controls/engines/engine/use-primer", "0"},
      {"/engines/active-engine/running", "true"},
      {"/controls/lighting/panel-norm", "0"},
      {"/environment/magnetic-variation-deg", "13.7"},
  };
  // Each entry goes through Set, so later writes to the same path would replace earlier ones.
  for (const auto& [path, value] : tree) fg.Set(path, value);
}

}  // namespace flightgear

namespace flightgear {

// Creates each file's folder first and writes the text gzip-compressed, replacing any file already
// there.
void WriteKsfoNavData(const std::filesystem::path& folder) {
  auto write = [](const std::filesystem::path& file, const char* text) {
    std::filesystem::create_directories(file.parent_path());
    gzFile out = gzopen(file.c_str(), "wb");
    gzputs(out, text);
    gzclose(out);
  };
  write(folder / "Navaids" / "nav.dat.gz",
        "I\n"
        "810 Version - data cycle 2013.10\n"
        "\n"
        "4  52.44899400  005.50718400      1 10955  18     227.371 LSD  EHLE 05  ILS-cat-I\n"
        "4  37.62656900 -122.39377800      8 10955  18     297.932 ISFO KSFO 28L ILS-cat-I\n"
        "4  37.62953900 -122.39531100      5 11170  18     297.903 IGWQ KSFO 28R ILS-cat-III\n"
        "6  37.61392200 -122.36113600     -8 10955  10  300297.910 ISFO KSFO 28L GS\n"
        "6  37.61395600 -122.36111400     -4 11170  10  300297.903 IGWQ KSFO 28R GS\n"
        "99\n");
  write(folder / "Airports" / "apt.dat.gz",
        "I\n"
        "1000 Version\n"
        "\n"
        "1       13 1 0 KSFO San Francisco Intl\n"
        "100   60.96   1   1 0.00 1 2 1 10L  37.62872250 -122.39342127    0.00  262.13 3  0 0 1 "
        "28R  37.61351918 -122.35716907    0.00  103.94 3  2 1 1\n"
        "100   60.96   1   0 0.00 1 2 1 10R  37.62527727 -122.39074787  300.00    0.00 3  0 0 1 "
        "28L  37.61169441 -122.35837447    0.00  103.94 3  7 0 1\n"
        "1      9 1 0 KOAK Metropolitan Oakland Intl\n"
        "99\n");
}

// Only FlightGearError is caught; any other exception passes on to the caller.
std::string FailureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const FlightGearError& e) {
    return e.what();
  }
  return "";
}

}  // namespace flightgear
