// The live panel's server: bad requests get a clear 4xx and the session
// goes on; only this server's own pages drive it; a flood of requests is
// refused, not queued; pages that go are let go; a port in use is named.
#include "bench/serve/server.h"

#include <gtest/gtest.h>

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "bench/serve/serve_files.h"

namespace bench::serve {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

// Reads from `stream` into `buffer` until it holds `end`.
void ReadUntil(beast::tcp_stream& stream, beast::flat_buffer& buffer, std::string_view end) {
  while (beast::buffers_to_string(buffer.data()).find(end) == std::string::npos) {
    buffer.commit(stream.read_some(buffer.prepare(4096)));
  }
}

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
    // Until the clock's first frame /state has nothing to give ("no frame
    // yet"); on a busy machine that takes a while.
    for (int i = 0; i < 3000 && Ask(http::verb::get, "/state").result_int() == 503; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~Served() override {
    server_.Stop();
    thread_.join();
    live_.Stop();
  }

  // Headers beside the Host (this server's) and, for a POST, the
  // Content-Type (JSON) the page sends; an empty value takes one away.
  using Headers = std::vector<std::pair<std::string, std::string>>;

  std::string Own() const { return "127.0.0.1:" + std::to_string(server_.port()); }

  void Connect(beast::tcp_stream& stream) {
    stream.connect(net::ip::tcp::endpoint(net::ip::make_address_v4("127.0.0.1"), server_.port()));
  }

  http::response<http::string_body> Ask(http::verb verb, const std::string& target,
                                        const std::string& body = {},
                                        const Headers& headers = {}) {
    net::io_context ioc;
    beast::tcp_stream stream(ioc);
    Connect(stream);
    http::request<http::string_body> request(verb, target, 11);
    request.set(http::field::host, Own());
    if (verb == http::verb::post) request.set(http::field::content_type, "application/json");
    for (const auto& [name, value] : headers) {
      if (value.empty()) {
        request.erase(name);
      } else {
        request.set(name, value);
      }
    }
    request.body() = body;
    request.prepare_payload();
    http::write(stream, request);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(64 * 1024 * 1024);
    parser.skip(verb == http::verb::head);
    http::read(stream, buffer, parser);
    return parser.release();
  }

  // Opens the stream of frames and reads its head and first frame.
  void OpenEvents(beast::tcp_stream& stream, beast::flat_buffer& buffer) {
    Connect(stream);
    http::request<http::empty_body> request(http::verb::get, "/events", 11);
    request.set(http::field::host, Own());
    http::write(stream, request);
    http::response_parser<http::empty_body> head;
    head.skip(true);
    http::read_header(stream, buffer, head);
    ASSERT_EQ(head.get().result_int(), 200u);
    ASSERT_EQ(head.get()[http::field::content_type], "text/event-stream");
    ReadUntil(stream, buffer, "\n\n");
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
      {http::verb::put, "/click", "{}", 405, "only GET, HEAD and POST"},
      {http::verb::post, "/command", "{\"line\": \"fly 864000\"}", 422, "at most 60 s"},
      {http::verb::get, "Xserve.html", "", 404, "no page Xserve.html"},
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

// What another site's page can send (a form's post, a no-cors fetch, a
// request after DNS rebinding to a name of its own) is refused with the
// reason and changes nothing; this server's own page, by any of its names,
// goes on as before.
TEST_F(Served, OnlyThisServersOwnPagesDriveIt) {
  const std::string port = std::to_string(server_.port());
  const std::string foreign = "evil.example:" + port;
  const std::string throttle = "{\"line\": \"heading-bug 123\"}";
  const struct {
    http::verb verb;
    const char* target;
    std::string body;
    Headers headers;
    unsigned status;
    std::string says;
  } refused[] = {
      {http::verb::post, "/command", throttle, {{"Host", foreign}}, 403, "is not this server's"},
      {http::verb::post, "/command", throttle, {{"Host", "127.0.0.1:1"}}, 403, "is not this server's"},
      {http::verb::post, "/command", throttle, {{"Origin", "http://" + foreign}}, 403,
       "another site (Origin http://evil.example"},
      {http::verb::post, "/command", throttle, {{"Origin", "http://localhost:" + port}}, 403,
       "another site"},
      {http::verb::post, "/command", throttle, {{"Origin", "null"}}, 403, "another site"},
      {http::verb::post, "/command", throttle, {{"Content-Type", "text/plain"}}, 403,
       "application/json, not text/plain"},
      {http::verb::post, "/command", throttle, {{"Content-Type", ""}}, 403, "not none"},
      // A form on another site's page, and its no-cors fetch.
      {http::verb::post, "/command", "line=throttle+0",
       {{"Content-Type", "application/x-www-form-urlencoded"}, {"Origin", "http://" + foreign},
        {"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}}, 403, "another site"},
      {http::verb::post, "/command", throttle,
       {{"Content-Type", "text/plain;charset=UTF-8"}, {"Origin", "http://" + foreign},
        {"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}}, 403, "another site"},
      {http::verb::post, "/command", throttle,
       {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}}, 403, "Sec-Fetch-Site"},
      {http::verb::get, "/state", "", {{"Host", foreign}}, 403, "is not this server's"},
      {http::verb::get, "/session.bench", "", {{"Host", foreign}}, 403, "is not this server's"},
      {http::verb::get, "/events", "", {{"Host", foreign}}, 403, "is not this server's"},
      {http::verb::get, "/", "", {{"Host", foreign}}, 403, "it answers to 127.0.0.1:" + port},
      {http::verb::get, "/state", "", {{"Host", ""}}, 400, "needs a Host"},
      {http::verb::get, "/state", "", {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "no-cors"}},
       403, "Sec-Fetch-Site: cross-site"},
      {http::verb::get, "/scene", "", {{"Sec-Fetch-Site", "same-site"}, {"Sec-Fetch-Mode", "cors"}},
       403, "Sec-Fetch-Site: same-site"},
  };
  for (const auto& c : refused) {
    const auto response = Ask(c.verb, c.target, c.body, c.headers);
    EXPECT_EQ(response.result_int(), c.status) << c.target << " " << c.headers.front().first;
    EXPECT_NE(response.body().find(c.says), std::string::npos)
        << c.target << " " << c.headers.front().first << ": " << response.body();
  }
  EXPECT_EQ(Ask(http::verb::get, "/session.bench").body().find("heading-bug 123"), std::string::npos);

  const std::string local = "localhost:" + port;
  const struct {
    http::verb verb;
    const char* target;
    std::string body;
    Headers headers;
  } taken[] = {
      {http::verb::post, "/command", "{\"line\": \"heading-bug 234\"}",
       {{"Origin", "http://" + Own()}, {"Content-Type", "application/json; charset=UTF-8"},
        {"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Mode", "cors"}}},
      {http::verb::post, "/control", "{\"action\": \"pause\"}",
       {{"Host", local}, {"Origin", "http://" + local}}},
      {http::verb::get, "/state", "", {{"Host", "LOCALHOST:" + port}}},
      {http::verb::get, "/state", "", {{"Host", "[::1]:" + port}}},
      // A link followed from another site to the panel.
      {http::verb::get, "/", "", {{"Sec-Fetch-Site", "cross-site"}, {"Sec-Fetch-Mode", "navigate"}}},
      {http::verb::get, "/scene", "", {{"Sec-Fetch-Site", "same-origin"}, {"Sec-Fetch-Mode", "cors"}}},
  };
  for (const auto& c : taken) {
    const auto response = Ask(c.verb, c.target, c.body, c.headers);
    EXPECT_EQ(response.result_int(), 200u) << c.target << ": " << response.body();
  }
  EXPECT_NE(Ask(http::verb::get, "/session.bench").body().find("heading-bug 234\n"), std::string::npos);
}

// Every answer keeps the page out of other sites' frames and its types
// from being sniffed; HEAD is answered, a query is the page's own.
TEST_F(Served, AnswersKeepThePageToItselfAndHeadAndQueriesAreServed) {
  const auto page = Ask(http::verb::get, "/");
  ASSERT_EQ(page.result_int(), 200u);
  for (const auto& response : {page, Ask(http::verb::get, "/state"),
                               Ask(http::verb::get, "/state", "", {{"Host", "evil.example"}})}) {
    EXPECT_NE(response["Content-Security-Policy"].find("frame-ancestors 'none'"), std::string::npos);
    EXPECT_EQ(response["X-Frame-Options"], "DENY");
    EXPECT_EQ(response["X-Content-Type-Options"], "nosniff");
  }
  const auto head = Ask(http::verb::head, "/");
  EXPECT_EQ(head.result_int(), 200u);
  EXPECT_EQ(head[http::field::content_length], std::to_string(page.body().size()));
  EXPECT_EQ(head.body(), "");
  EXPECT_EQ(Ask(http::verb::head, "/state").result_int(), 200u);
  EXPECT_EQ(Ask(http::verb::head, "/events").result_int(), 200u);
  EXPECT_EQ(Ask(http::verb::get, "/?x=1").body(), page.body());
  EXPECT_EQ(Ask(http::verb::get, "/serve.js?v=2").result_int(), 200u);
}

// Reads what `stream` sends until it ends or `limit` passes: the error it
// ended with (eof: the server closed it; timeout: it did not), and what
// it read into `text`.
beast::error_code ReadToEnd(beast::tcp_stream& stream, std::chrono::seconds limit,
                            std::string* text = nullptr) {
  beast::error_code result;
  char data[4096];
  stream.expires_after(limit);
  std::function<void()> next = [&] {
    stream.async_read_some(net::buffer(data), [&](beast::error_code error, size_t size) {
      if (error) {
        result = error;
      } else {
        if (text != nullptr) text->append(data, size);
        next();
      }
    });
  };
  next();
  auto& ioc = static_cast<net::io_context&>(stream.get_executor().context());
  ioc.restart();
  ioc.run();
  return result;
}

// A page that closes its stream while the clock is paused (no frame will
// go to it to find out) is let go at once; pages over the limit let the
// oldest go; a new page always gets its stream.
TEST_F(Served, AClosedStreamIsLetGoAtOnceAndANewPageAlwaysGetsIn) {
  {
    net::io_context ioc;
    beast::tcp_stream closing(ioc);
    beast::flat_buffer buffer;
    OpenEvents(closing, buffer);
    closing.socket().shutdown(net::ip::tcp::socket::shutdown_send);
    EXPECT_EQ(ReadToEnd(closing, std::chrono::seconds(30)), net::error::eof);
  }
  // Pages that went while paused, then as many new pages as may be open,
  // and one more: it gets in, and the oldest of the new ones is let go.
  for (size_t i = 0; i < Server::kMaxStreams; ++i) {
    net::io_context ioc;
    beast::tcp_stream aborted(ioc);
    beast::flat_buffer buffer;
    OpenEvents(aborted, buffer);
  }
  std::vector<std::unique_ptr<net::io_context>> iocs;
  std::vector<std::unique_ptr<beast::tcp_stream>> pages;
  for (size_t i = 0; i <= Server::kMaxStreams; ++i) {
    iocs.push_back(std::make_unique<net::io_context>());
    pages.push_back(std::make_unique<beast::tcp_stream>(*iocs.back()));
    beast::flat_buffer buffer;
    OpenEvents(*pages.back(), buffer);
    if (HasFatalFailure()) return;
  }
  std::string told;
  EXPECT_EQ(ReadToEnd(*pages.front(), std::chrono::seconds(30), &told), net::error::eof);
  EXPECT_NE(told.find("event: bye\n"), std::string::npos) << told;
  // The newest is sent the next frame.
  EXPECT_EQ(Ask(http::verb::post, "/control", "{\"action\": \"step\"}").result_int(), 200u);
  beast::flat_buffer buffer;
  ReadUntil(*pages.back(), buffer, "\n\n");
  EXPECT_NE(beast::buffers_to_string(buffer.data()).find("\"frame\":1"), std::string::npos);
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

// A stop is answered between one request and the next: what still waits
// is answered as ended, not run.
TEST(Live, AStopGivesUpTheRequestsThatWait) {
  Session session(DefaultOptions());
  Live live(session, [](std::shared_ptr<const LiveSnapshot>) {}, true);
  std::vector<Reply> replies;  // the session thread's until it ends
  std::promise<void> first;
  for (int i = 0; i < 10; ++i) {
    Request fly;
    fly.kind = Request::Kind::kCommand;
    fly.text = "fly 10";
    ASSERT_TRUE(live.Submit(fly, [&](Reply reply) {
      replies.push_back(std::move(reply));
      if (replies.size() == 1) {
        live.Stop();  // Ctrl-C once the first has flown
        first.set_value();
      }
    }));
  }
  live.Start();
  first.get_future().wait();
  live.Stop();
  ASSERT_EQ(replies.size(), 10u);
  EXPECT_TRUE(replies[0].ok) << replies[0].text;
  for (size_t i = 1; i < replies.size(); ++i) {
    EXPECT_FALSE(replies[i].ok);
    EXPECT_NE(replies[i].text.find("has ended"), std::string::npos) << replies[i].text;
  }
  const std::string script = session.Script();
  EXPECT_EQ(script.find("fly 10\n"), script.rfind("fly 10\n")) << script;  // once
}

// Paused time is not caught up: the flight goes on from where it stopped.
TEST(Live, AResumeGoesOnFromWhereThePauseStopped) {
  Session session(DefaultOptions());
  std::mutex mutex;
  std::vector<int64_t> frames;  // each snapshot's
  Live live(session, [&](std::shared_ptr<const LiveSnapshot> snapshot) {
    std::lock_guard lock(mutex);
    frames.push_back(snapshot->session.frame);
  }, true);
  auto latest = [&] {
    std::lock_guard lock(mutex);
    return frames.empty() ? int64_t{-1} : frames.back();
  };
  auto ask = [&](Request::Kind kind, int x = 0) {
    Request request;
    request.kind = kind;
    request.x = x;
    ASSERT_TRUE(live.Submit(request, [](Reply reply) { EXPECT_TRUE(reply.ok) << reply.text; }));
  };
  live.Start();
  ask(Request::Kind::kSpeed, Live::kMaxSpeed);
  ask(Request::Kind::kStep);  // a frame, paused after it
  for (int i = 0; i < 3000 && latest() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(latest(), 1);
  // Paused for longer than the clock ever catches up (a second).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_EQ(latest(), 1);
  ask(Request::Kind::kResume);
  for (int i = 0; i < 3000 && latest() <= 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  live.Stop();
  // The first frame after it: a tick on, or a few on a busy machine; not
  // the 19 ticks of catching up on the pause.
  const auto after = std::find_if(frames.begin(), frames.end(), [](int64_t f) { return f > 1; });
  ASSERT_NE(after, frames.end());
  EXPECT_LE(*after, 1 + 10 * Live::kMaxSpeed);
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
