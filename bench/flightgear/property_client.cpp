/*
 * Implements PropertyClient over one asio connection used in a blocking style: each step starts
 * one async operation on the connection's own io_context, and RunFor drives it with a time bound.
 * Set only appends lines to pending_. Get moves the queued lines to the front of its own `get`
 * lines, sends everything in one write, then reads one answer line per path. Flush sends the queue
 * alone. The constructor resolves, connects, turns off Nagle's delay and sends `data` before any
 * other call can run.
 */
#include "bench/flightgear/property_client.h"

#include <asio.hpp>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <system_error>

namespace flightgear {

// The input buffer lives as long as the connection because async_read_until may read past the
// first newline; the extra bytes stay here for the next ReadLine.
struct PropertyClient::Connection {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  asio::streambuf input;
};

namespace {

// Runs the operations started on `io` until they finish or `timeout`
// passes; then closes the socket so that they end, and says which.
bool RunFor(asio::io_context& io, asio::ip::tcp::socket& socket,
            std::chrono::milliseconds timeout) {
  // run_for leaves the context stopped after the previous operation, so it must be restarted
  // before it runs again.
  io.restart();
  io.run_for(timeout);
  // Stopped within the time means every started operation has run its handler.
  if (io.stopped()) return true;
  std::error_code ignored;
  // Closing the socket aborts the pending operation; running the context to the end lets its
  // handler run now, while the locals its lambda refers to still exist.
  socket.close(ignored);
  io.restart();
  io.run();
  return false;
}

// For example, 300 ms gives "300 ms".
std::string Millis(std::chrono::milliseconds t) { return std::to_string(t.count()) + " ms"; }

// An empty path, one not starting with '/', or one holding a space, tab, CR or LF is refused, so
// that a path can never end a protocol line early or start another.
void CheckPath(std::string_view path) {
  if (path.empty() || path.front() != '/' ||
      path.find_first_of(" \t\r\n") != std::string_view::npos) {
    throw std::invalid_argument("property path \"" + std::string(path) +
                                "\" does not start with '/' or holds a blank");
  }
}

}  // namespace

PropertyClient::PropertyClient(std::string host, uint16_t port, std::chrono::milliseconds timeout)
    : address_(host + ":" + std::to_string(port)),
      timeout_(timeout),
      connection_(std::make_unique<Connection>()) {
  Connection& c = *connection_;
  // The code starts as a failure; only a completion handler can clear it.
  std::error_code error = asio::error::timed_out;
  asio::ip::tcp::resolver resolver(c.io);
  resolver.async_resolve(
      host, std::to_string(port),
      [&](const std::error_code& resolved, const asio::ip::tcp::resolver::results_type& results) {
        if (resolved) {
          error = resolved;
          return;
        }
        asio::async_connect(c.socket, results,
                            [&](const std::error_code& connected, const asio::ip::tcp::endpoint&) {
                              error = connected;
                            });
      });
  // A timeout and a failed connect are reported separately: the first names the bound, the second
  // asio's message.
  if (!RunFor(c.io, c.socket, timeout_)) {
    throw FlightGearError("no FlightGear property server answers at " + address_ + " within " +
                          Millis(timeout_));
  }
  if (error) {
    throw FlightGearError("no FlightGear property server answers at " + address_ + ": " +
                          error.message());
  }
  // The answers are a few bytes each: send every batch at once.
  c.socket.set_option(asio::ip::tcp::no_delay(true), error);
  // Switches the server to data mode; the line gets no answer, so nothing is read back.
  Send("data\r\n");
}

PropertyClient::~PropertyClient() = default;

void PropertyClient::Send(const std::string& text) {
  Connection& c = *connection_;
  std::error_code error = asio::error::timed_out;
  // async_write finishes only when the whole text is written, or on an error.
  asio::async_write(c.socket, asio::buffer(text),
                    [&](const std::error_code& written, std::size_t) { error = written; });
  const bool finished = RunFor(c.io, c.socket, timeout_);
  if (!finished || error) {
    throw FlightGearError("FlightGear at " + address_ + " stopped taking requests: " +
                          (finished ? error.message() : "nothing sent within " + Millis(timeout_)));
  }
}

std::string PropertyClient::ReadLine() {
  Connection& c = *connection_;
  std::error_code error = asio::error::timed_out;
  asio::async_read_until(c.socket, c.input, '\n',
                         [&](const std::error_code& read, std::size_t) { error = read; });
  const bool finished = RunFor(c.io, c.socket, timeout_);
  if (!finished || error) {
    // The cause is chosen in order: a timeout first, then end of stream (the server closed), then
    // any other error's message.
    const std::string why = !finished                   ? "no answer within " + Millis(timeout_)
                            : error == asio::error::eof ? "it closed the connection"
                                                        : error.message();
    throw FlightGearError("FlightGear at " + address_ + " did not answer: " + why);
  }
  std::string line;
  // Only the first line is taken from the buffer; a trailing '\r' of a CRLF line end is dropped.
  std::istream stream(&c.input);
  std::getline(stream, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::vector<std::string> PropertyClient::Get(std::span<const std::string> paths) {
  // Queued `set` lines go first in the same write; pending_ is cleared after the move because a
  // moved-from string's contents are unspecified.
  std::string request = std::move(pending_);
  pending_.clear();
  for (const std::string& path : paths) {
    CheckPath(path);
    request += "get ";
    request += path;
    request += "\r\n";
  }
  Send(request);
  std::vector<std::string> values;
  values.reserve(paths.size());
  // One answer per path, in the order asked; an empty line, for a property that does not exist,
  // reads as "". With no paths the queued sets still go out, nothing is read, and a round trip is
  // still counted.
  for (std::size_t i = 0; i < paths.size(); ++i) values.push_back(ReadLine());
  // The count grows only once every answer has arrived; a ReadLine that throws leaves it as it
  // was.
  ++roundTrips_;
  return values;
}

std::string PropertyClient::Get(const std::string& path) {
  return Get(std::span<const std::string>(&path, 1)).front();
}

// Both checks come before anything is appended, so a refused call queues nothing.
void PropertyClient::Set(std::string_view path, std::string_view value) {
  CheckPath(path);
  if (value.find_first_of("\r\n") != std::string_view::npos) {
    throw std::invalid_argument("value for " + std::string(path) + " holds a line break");
  }
  pending_ += "set ";
  pending_ += path;
  pending_ += ' ';
  pending_ += value;
  pending_ += "\r\n";
}

void PropertyClient::Set(std::string_view path, double value) {
  if (!std::isfinite(value)) {
    throw std::invalid_argument("value for " + std::string(path) + " is not a finite number");
  }
  char text[32];
  // to_chars writes the shortest form that reads back to the same double, such as 0.25 or -0.125;
  // 32 chars hold any such form.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  Set(path, std::string_view(text, static_cast<std::size_t>(end - text)));
}

void PropertyClient::Flush() {
  if (pending_.empty()) return;
  std::string request = std::move(pending_);
  pending_.clear();
  Send(request);
}

// Binding port 0 lets the system choose a free port; the acceptor closes on return, so the port is
// free again but may be taken by anything else.
uint16_t FreeLoopbackPort() {
  asio::io_context io;
  const asio::ip::tcp::acceptor acceptor(
      io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return acceptor.local_endpoint().port();
}

}  // namespace flightgear
