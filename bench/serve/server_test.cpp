// The live panel's server: bad requests get a clear 4xx and the session
// goes on; a flood of requests is refused, not queued; a port in use is
// named.
#include "bench/serve/server.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <thread>

#include "bench/serve/serve_files.h"

namespace bench::serve {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

SessionOptions DefaultOptions() {
  SessionOptions options;
  options.run.modulesDir = GAUGE_MODULE_DIR;
  options.run.script.name = "setup.bench";
  options.run.script.text = std::string(ServeFile("setup.bench")->text());
  options.layout = ParsePanelFile(ServeFile("panel.cfg")->text(), "panel.cfg").windows.front();
  return options;
}

// A session served on a free port, paused, until the fixture ends.
class Served : public ::testing::Test {
 protected:
  Served()
      : session_(DefaultOptions()),
        live_(session_, [this](std::shared_ptr<const LiveSnapshot> s) { server_.Publish(s); }, true),
        server_(live_, session_.Scene(), 0) {
    live_.Start();
    thread_ = std::thread([this] { server_.Run(false); });
  }
  ~Served() override {
    server_.Stop();
    thread_.join();
    live_.Stop();
  }

  http::response<http::string_body> Ask(http::verb verb, const std::string& target,
                                        const std::string& body = {}) {
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    stream.connect(net::ip::tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), server_.port()));
    http::request<http::string_body> request(verb, target, 11);
    request.set(http::field::host, "127.0.0.1");
    request.body() = body;
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(stream, buffer, response);
    return response;
  }

  Session session_;
  Live live_;
  Server server_;
  std::thread thread_;
};

TEST_F(Served, BadRequestsGetAClearClientErrorAndTheSessionGoesOn) {
  const struct {
    http::verb verb;
    const char* target;
    const char* body;
    unsigned status;
    const char* says;
  } cases[] = {
      {http::verb::post, "/click", "{\"gauge\": \"radalt\", \"x\": 1", 400, "not JSON"},
      {http::verb::post, "/click", "[1, 2]", 400, "not a JSON object"},
      {http::verb::post, "/click", "{\"gauge\": \"radalt\", \"x\": \"1\", \"y\": 2}", 400, "whole numbers"},
      {http::verb::post, "/click", "{\"gauge\": \"nosuch\", \"x\": 1, \"y\": 2}", 404, "no gauge nosuch"},
      {http::verb::post, "/click", "{\"gauge\": \"radalt\", \"x\": 4000, \"y\": 2}", 400, "outside radalt"},
      {http::verb::post, "/click", "{\"gauge\": \"levelset\", \"x\": -1, \"y\": 2}", 400, "outside levelset"},
      {http::verb::post, "/command", "{\"line\": \"frame 100\"}", 422, "not \"frame 100\""},
      {http::verb::post, "/command", "{\"line\": \"throttle two\"}", 422, "throttle"},
      {http::verb::post, "/command", "{\"lines\": []}", 400, "{\"line\""},
      {http::verb::post, "/control", "{\"action\": \"fly\"}", 400, "a control is"},
      {http::verb::post, "/control", "{\"action\": \"speed\", \"speed\": 1000}", 422, "1 to 32"},
      {http::verb::post, "/nowhere", "{}", 404, "no page /nowhere"},
      {http::verb::get, "/../../etc/passwd", "", 404, "no page"},
      {http::verb::put, "/click", "{}", 405, "only GET and POST"},
  };
  for (const auto& c : cases) {
    const auto response = Ask(c.verb, c.target, c.body);
    EXPECT_EQ(response.result_int(), c.status) << c.target << " " << c.body;
    EXPECT_NE(response.body().find(c.says), std::string::npos)
        << c.target << " " << c.body << ": " << response.body();
  }
  // Still serving, and a good click runs.
  EXPECT_EQ(Ask(http::verb::post, "/click", "{\"gauge\": \"guidepanel\", \"x\": 73, \"y\": 64}")
                .result_int(), 200u);
  const auto state = Ask(http::verb::get, "/state");
  ASSERT_EQ(state.result_int(), 200u);
  const nlohmann::json frame = nlohmann::json::parse(state.body());
  EXPECT_FALSE(frame["changes"].empty());
  EXPECT_TRUE(frame["clock"]["paused"].get<bool>());
  const auto saved = Ask(http::verb::get, "/session.bench");
  EXPECT_NE(saved.body().find("click guidepanel 73 64\n"), std::string::npos) << saved.body();
  EXPECT_EQ(Ask(http::verb::get, "/").result_int(), 200u);
  EXPECT_EQ(Ask(http::verb::get, "/panel.js").result_int(), 200u);
}

TEST_F(Served, WhatIsNotHttpGetsABadRequest) {
  net::io_context ioc;
  beast::tcp_stream stream(ioc);
  stream.connect(net::ip::tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), server_.port()));
  net::write(stream, net::buffer(std::string("HELLO THERE\r\n\r\n")));
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(stream, buffer, response);
  EXPECT_EQ(response.result_int(), 400u);
  EXPECT_NE(response.body().find("not an HTTP request"), std::string::npos) << response.body();
}

TEST_F(Served, APortInUseIsNamed) {
  try {
    Server second(live_, session_.Scene(), server_.port());
    ADD_FAILURE() << "two servers on one port";
  } catch (const ServeError& error) {
    EXPECT_NE(std::string(error.what()).find("port " + std::to_string(server_.port())),
              std::string::npos) << error.what();
  }
}

// A page that was slow is sent, once it can take one, the latest frame's
// difference from what it last saw: every element that differs, including
// one that changed twice meanwhile, none that changed and changed back; and
// the key events it has not seen.
TEST(FrameJson, APageThatMissedFramesGetsEveryDifferenceFromWhatItSaw) {
  auto shown = [](int image) {
    ElementState state;
    state.hidden = false;
    state.image = image;
    return state;
  };
  const std::vector<std::vector<ElementState>> seen = {{shown(1), shown(2)}, {shown(3)}};
  LiveSnapshot latest;
  latest.session.frame = 9;
  // Element 0/0 changed and changed back; 0/1 changed twice; 1/0 was hidden.
  latest.session.states = {{shown(1), shown(7)}, {ElementState{}}};
  latest.session.keyEvents = {{4, 5, "guidepanel", 0x1010f, 0}, {5, 8, "radalt", 0x10116, 0}};
  const nlohmann::json frame = FrameJson(latest, seen, 4);
  EXPECT_EQ(frame["changes"], nlohmann::json::parse("[[0, 1, 0, 7, 0, 0], [1, 0, 1, 0, 0, 0]]"));
  EXPECT_EQ(frame["keyEvents"], nlohmann::json::parse("[[5, 8, \"radalt\", 65814, 0]]"));
  // A page that saw nothing yet is sent every element.
  EXPECT_EQ(FrameJson(latest, {}, 0)["changes"].size(), 3u);
}

TEST(Live, AFloodOfRequestsIsRefusedOnceTheQueueIsFull) {
  Session session(DefaultOptions());
  Live live(session, [](std::shared_ptr<const LiveSnapshot>) {}, true);  // not started
  size_t taken = 0;
  for (size_t i = 0; i < Live::kQueueLimit + 10; ++i) {
    Request click;
    click.kind = Request::Kind::kClick;
    click.text = "dimmer";
    click.x = 49;
    click.y = 12;
    if (live.Submit(click, [](Reply) {})) ++taken;
  }
  EXPECT_EQ(taken, Live::kQueueLimit);
}

}  // namespace
}  // namespace bench::serve
