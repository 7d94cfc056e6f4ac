/*
 * Tests PropertyClient against FakeFlightGear, whose Received and SetsOf record the lines it got.
 * The tests check that one Get sends the queued sets before its questions and costs one round
 * trip, that Flush sends only when something is queued, that paths and values which would break
 * the line protocol are refused before anything is queued, and that a refused connection, a hung
 * server and a closed connection each give a message naming the server and the cause.
 */
#include "bench/flightgear/property_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/flightgear/fake_flightgear.h"

namespace flightgear {
namespace {

using namespace std::chrono_literals;

TEST(PropertyClient, AsksForABatchInOneRequestAndGetsTheValuesInOrder) {
  FakeFlightGear fg;
  fg.Set("/a", "1.5");
  fg.Set("/b/c[1]", "true");
  PropertyClient client("127.0.0.1", fg.port(), 2000ms);
  client.Set("/controls/flight/aileron", 0.25);
  client.Set("/x", "on");
  const std::vector<std::string> paths = {"/a", "/missing", "/b/c[1]", "/x"};
  const std::vector<std::string> values = client.Get(paths);
  // "/missing" was never set on the server, so its answer is the empty string.
  EXPECT_EQ(values, (std::vector<std::string>{"1.5", "", "true", "on"}));
  EXPECT_EQ(client.roundTrips(), 1);
  // Data mode first; the queued settings go before the questions.
  EXPECT_EQ(fg.Received(),
            (std::vector<std::string>{"data", "set /controls/flight/aileron 0.25", "set /x on",
                                      "get /a", "get /missing", "get /b/c[1]", "get /x"}));
}

TEST(PropertyClient, FlushSendsQueuedSettingsAlone) {
  FakeFlightGear fg;
  PropertyClient client("127.0.0.1", fg.port(), 2000ms);
  client.Set("/controls/flight/elevator", -0.125);
  client.Flush();
  // The second Flush finds the queue empty, so the elevator is set only once, as SetsOf shows.
  client.Flush();  // nothing queued: nothing sent
  EXPECT_EQ(client.Get("/controls/flight/elevator"), "-0.125");
  EXPECT_EQ(fg.SetsOf("/controls/flight/elevator"), (std::vector<std::string>{"-0.125"}));
}

TEST(PropertyClient, RefusesWhatWouldBreakTheLineProtocol) {
  FakeFlightGear fg;
  PropertyClient client("127.0.0.1", fg.port(), 2000ms);
  const struct {
    const char* path;
    const char* value;
  } bad[] = {
      {"controls/flight/aileron", "0"},  // not absolute
      {"/a b", "0"},
      {"/a\nget /b", "0"},
      {"", "0"},
      {"/a", "1\r\nset /b 2"},
  };
  // Each bad path or value must be refused on its own, whichever check catches it.
  for (const auto& b : bad) {
    EXPECT_THROW(client.Set(b.path, b.value), std::invalid_argument) << b.path;
  }
  EXPECT_THROW(client.Set("/a", std::numeric_limits<double>::quiet_NaN()), std::invalid_argument);
  EXPECT_THROW(client.Get("no/slash"), std::invalid_argument);
  // After all the refusals, only the mode switch and this one question have reached the server.
  EXPECT_EQ(client.Get("/a"), "");
  EXPECT_EQ(fg.Received(), (std::vector<std::string>{"data", "get /a"}))
      << "a refused line was queued";
}

TEST(PropertyClient, SaysWhichServerFailedAndHow) {
  // A port that nothing listens on, so the connect is refused.
  const uint16_t nobody = FreeLoopbackPort();
  const std::string refused = FailureOf([&] { PropertyClient("127.0.0.1", nobody, 2000ms); });
  EXPECT_NE(
      refused.find("no FlightGear property server answers at 127.0.0.1:" + std::to_string(nobody)),
      std::string::npos)
      << refused;

  FakeFlightGear hung;
  // A 300 ms bound, so the hang is reported quickly; the test allows up to 5 s.
  PropertyClient waiting("127.0.0.1", hung.port(), 300ms);
  hung.Hang();
  const auto start = std::chrono::steady_clock::now();
  const std::string timeout = FailureOf([&] { waiting.Get("/sim/time/elapsed-sec"); });
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_NE(timeout.find("did not answer: no answer within 300 ms"), std::string::npos) << timeout;
  EXPECT_NE(timeout.find(":" + std::to_string(hung.port())), std::string::npos) << timeout;

  FakeFlightGear closing;
  PropertyClient reading("127.0.0.1", closing.port(), 2000ms);
  // The server closes when the next line arrives, so ReadLine sees end of stream.
  closing.CloseOnNextLine();
  const std::string closed = FailureOf([&] { reading.Get("/a"); });
  EXPECT_NE(closed.find("it closed the connection"), std::string::npos) << closed;
}

}  // namespace
}  // namespace flightgear
