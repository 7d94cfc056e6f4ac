#include "bench/serve/server.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <chrono>
#include <optional>
#include <vector>

#include "bench/page/page_files.h"
#include "bench/page/panel_json.h"
#include "bench/serve/serve_files.h"

namespace bench::serve {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;

namespace {

constexpr size_t kBodyLimit = 64 * 1024;
constexpr auto kReadTimeout = std::chrono::seconds(60);
// A page that takes longer than this to take one frame is let go.
constexpr auto kWriteTimeout = std::chrono::seconds(10);

struct PageFile {
  std::string_view text;
  const char* type;
};

std::optional<PageFile> FindPageFile(std::string_view target) {
  if (target == "/" || target == "/index.html") target = "/serve.html";
  const std::string_view name = target.substr(1);
  const char* type = name.ends_with(".html") ? "text/html; charset=utf-8"
                     : name.ends_with(".js") ? "text/javascript; charset=utf-8"
                     : name.ends_with(".css") ? "text/css; charset=utf-8"
                                              : nullptr;
  if (type == nullptr) return std::nullopt;
  if (auto file = ServeFile(name)) return PageFile{file->text(), type};
  if (name == "panel.js") {
    if (auto file = bench::PageFile(name)) return PageFile{file->text(), type};
  }
  return std::nullopt;
}

Request Ask(Request::Kind kind, std::string text = {}, int x = 0, int y = 0) {
  Request request;
  request.kind = kind;
  request.text = std::move(text);
  request.x = x;
  request.y = y;
  return request;
}

nlohmann::json KeyEventsAfter(const LiveSnapshot& snapshot, int64_t seen) {
  nlohmann::json events = nlohmann::json::array();
  for (const SentKeyEvent& e : snapshot.session.keyEvents) {
    if (e.number > seen) events.push_back({e.number, e.frame, e.gauge, e.event, e.value});
  }
  return events;
}

}  // namespace

nlohmann::json FrameJson(const LiveSnapshot& snapshot,
                         const std::vector<std::vector<ElementState>>& seen, int64_t seenKeyEvent) {
  nlohmann::json changes = nlohmann::json::array();
  const auto& states = snapshot.session.states;
  for (size_t g = 0; g < states.size(); ++g) {
    for (size_t e = 0; e < states[g].size(); ++e) {
      if (g < seen.size() && e < seen[g].size() && seen[g][e] == states[g][e]) continue;
      nlohmann::json change = StateJson(states[g][e]);
      change.insert(change.begin(), {g, e});
      changes.push_back(std::move(change));
    }
  }
  const ClockState& c = snapshot.clock;
  return {{"frame", snapshot.session.frame},
          {"changes", std::move(changes)},
          {"aircraft", snapshot.session.aircraft},
          {"variables", snapshot.session.variables},
          {"keyEvents", KeyEventsAfter(snapshot, seenKeyEvent)},
          {"clock",
           {{"paused", c.paused},
            {"speed", c.speed},
            {"lateTicks", c.lateTicks},
            {"framesBehind", c.framesBehind},
            {"stopped", c.stopped}}}};
}

class Server::Impl {
 public:
  Impl(Live& live, const nlohmann::json& scene, uint16_t port)
      : live_(live), scene_(scene.dump()), gauges_(scene["scene"]["gauges"]), acceptor_(ioc_),
        signals_(ioc_) {
    const tcp::endpoint endpoint(net::ip::make_address_v4("127.0.0.1"), port);
    boost::system::error_code error;
    acceptor_.open(endpoint.protocol(), error);
    if (!error) {
#if !defined(_WIN32)
      // A port a stopped bench left in TIME_WAIT can be taken again; on
      // Windows the same option would let two benches share a port.
      acceptor_.set_option(net::socket_base::reuse_address(true), error);
#endif
    }
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(net::socket_base::max_listen_connections, error);
    if (error) {
      throw ServeError("cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " +
                       (error == net::error::address_in_use ? "the port is in use"
                                                             : error.message()));
    }
  }

  uint16_t port() const { return acceptor_.local_endpoint().port(); }

  void Run(bool signals) {
    if (signals) {
      signals_.add(SIGINT);
      signals_.add(SIGTERM);
      signals_.async_wait([this](const boost::system::error_code& error, int) {
        if (!error) Stop();
      });
    }
    Accept();
    ioc_.run();
  }

  void Stop() {
    net::post(ioc_, [this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      signals_.cancel(ignored);
      ioc_.stop();
    });
  }

  void Publish(std::shared_ptr<const LiveSnapshot> snapshot) {
    net::post(ioc_, [this, snapshot = std::move(snapshot)] {
      latest_ = snapshot;
      for (auto& stream : streams_) Pump(stream);
    });
  }

 private:
  class Connection;
  struct Stream {
    std::shared_ptr<Connection> connection;
    bool writing = false;
    std::shared_ptr<const LiveSnapshot> sent;
    std::vector<std::vector<ElementState>> seen;
    int64_t seenKeyEvent = 0;
    std::string message;
  };

  void Accept();

  void Pump(const std::shared_ptr<Stream>& stream);
  void Handle(const std::shared_ptr<Connection>& connection,
              const http::request<http::string_body>& request);
  void OpenStream(const std::shared_ptr<Connection>& connection);

  Live& live_;
  std::string scene_;
  nlohmann::json gauges_;
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  net::signal_set signals_;
  std::shared_ptr<const LiveSnapshot> latest_;
  std::vector<std::shared_ptr<Stream>> streams_;
};

class Server::Impl::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

  void Read() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(kReadTimeout);
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, size_t) {
                       if (error == http::error::body_limit) {
                         self->Reply(http::status::payload_too_large,
                                     "the body is over " + std::to_string(kBodyLimit) + " bytes",
                                     "text/plain", false);
                         return;
                       }
                       if (error == http::error::end_of_stream || error == beast::error::timeout ||
                           error == net::error::operation_aborted ||
                           error == net::error::connection_reset || error == net::error::eof) {
                         return;  // closed or idle: let it go
                       }
                       if (error) {
                         self->Reply(http::status::bad_request,
                                     "not an HTTP request: " + error.message(), "text/plain",
                                     false);
                         return;
                       }
                       self->server_.Handle(self, self->parser_->get());
                     });
  }

  void Reply(http::status status, std::string body, const char* type, bool keepAlive,
             const char* disposition = nullptr) {
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::content_type, type);
    response->set(http::field::cache_control, "no-store");
    if (disposition != nullptr) response->set(http::field::content_disposition, disposition);
    response->keep_alive(keepAlive);
    response->body() = std::move(body);
    if (status >= http::status::bad_request && !response->body().ends_with("\n")) {
      response->body() += "\n";
    }
    response->prepare_payload();
    stream_.expires_after(kWriteTimeout);
    http::async_write(stream_, *response,
                      [self = shared_from_this(), response](beast::error_code error, size_t) {
                        if (error) return;
                        if (response->keep_alive()) {
                          self->Read();
                        } else {
                          beast::error_code ignored;
                          self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                        }
                      });
  }

  // The head of an event stream; then Send() for each frame.
  void StartEvents(std::function<void(bool)> done) {
    auto response = std::make_shared<http::response<http::empty_body>>(http::status::ok, 11);
    response->set(http::field::content_type, "text/event-stream");
    response->set(http::field::cache_control, "no-store");
    response->keep_alive(true);
    auto serializer = std::make_shared<http::response_serializer<http::empty_body>>(*response);
    stream_.expires_after(kWriteTimeout);
    http::async_write_header(stream_, *serializer,
                             [self = shared_from_this(), response, serializer,
                              done = std::move(done)](beast::error_code error, size_t) {
                               self->stream_.expires_never();
                               done(!error);
                             });
  }

  void Send(const std::string& message, std::function<void(bool)> done) {
    stream_.expires_after(kWriteTimeout);
    net::async_write(stream_, net::buffer(message),
                     [self = shared_from_this(), done = std::move(done)](beast::error_code error,
                                                                          size_t) {
                       self->stream_.expires_never();
                       done(!error);
                     });
  }

  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

 private:
  Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
};

void Server::Impl::Accept() {
  acceptor_.async_accept(ioc_, [this](boost::system::error_code error, tcp::socket socket) {
    if (error) {
      if (error != net::error::operation_aborted) Accept();
      return;
    }
    // A frame goes out the moment it is made, not held back to join the
    // next one (Nagle's algorithm would wait for the page's delayed ack).
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::make_shared<Connection>(*this, std::move(socket))->Read();
    Accept();
  });
}

void Server::Impl::Pump(const std::shared_ptr<Stream>& stream) {
  if (stream->writing || !latest_ || latest_ == stream->sent) return;
  const nlohmann::json frame = FrameJson(*latest_, stream->seen, stream->seenKeyEvent);
  stream->message = "data: " + frame.dump() + "\n\n";
  stream->seen = latest_->session.states;
  if (!latest_->session.keyEvents.empty()) {
    stream->seenKeyEvent = std::max(stream->seenKeyEvent, latest_->session.keyEvents.back().number);
  }
  stream->sent = latest_;
  stream->writing = true;
  stream->connection->Send(stream->message, [this, stream](bool ok) {
    stream->writing = false;
    if (!ok) {
      // A closed tab, or a page too slow to take a frame: let it go.
      std::erase(streams_, stream);
      stream->connection->Close();
      return;
    }
    // Frames that came while this one went out: the latest of them only.
    Pump(stream);
  });
}

void Server::Impl::OpenStream(const std::shared_ptr<Connection>& connection) {
  if (streams_.size() >= kMaxStreams) {
    connection->Reply(http::status::service_unavailable,
                      "too many pages are open: at most " + std::to_string(kMaxStreams),
                      "text/plain", false);
    return;
  }
  auto stream = std::make_shared<Stream>();
  stream->connection = connection;
  stream->writing = true;
  streams_.push_back(stream);
  connection->StartEvents([this, stream](bool ok) {
    stream->writing = false;
    if (!ok) {
      std::erase(streams_, stream);
      return;
    }
    Pump(stream);
  });
}

void Server::Impl::Handle(const std::shared_ptr<Connection>& connection,
                          const http::request<http::string_body>& request) {
  const bool keepAlive = request.keep_alive();
  const std::string target(request.target());
  auto bad = [&](http::status status, const std::string& why) {
    connection->Reply(status, why, "text/plain; charset=utf-8", keepAlive);
  };
  // What the session says, once it has run the request.
  auto submit = [&](Request submitted) {
    const bool save = submitted.kind == Request::Kind::kSave;
    auto done = [this, connection, keepAlive, save](Reply reply) {
      net::post(ioc_, [connection, keepAlive, save, reply = std::move(reply)]() mutable {
        if (!reply.ok) {
          connection->Reply(http::status::unprocessable_entity, reply.text,
                            "text/plain; charset=utf-8", keepAlive);
        } else if (save) {
          connection->Reply(http::status::ok, std::move(reply.text), "text/plain; charset=utf-8",
                            keepAlive, "attachment; filename=\"session.bench\"");
        } else {
          connection->Reply(http::status::ok, "{}", "application/json", keepAlive);
        }
      });
    };
    if (!live_.Submit(std::move(submitted), std::move(done))) {
      bad(http::status::service_unavailable,
          "the session is busy: " + std::to_string(Live::kQueueLimit) +
              " requests wait already; this one is dropped");
    }
  };

  if (request.method() == http::verb::get) {
    if (target == "/scene") {
      connection->Reply(http::status::ok, scene_, "application/json", keepAlive);
    } else if (target == "/state") {
      if (!latest_) {
        bad(http::status::service_unavailable, "no frame yet");
      } else {
        connection->Reply(http::status::ok, FrameJson(*latest_, {}, 0).dump(), "application/json",
                          keepAlive);
      }
    } else if (target == "/events") {
      OpenStream(connection);
    } else if (target == "/session.bench") {
      submit(Ask(Request::Kind::kSave));
    } else if (auto file = FindPageFile(target)) {
      connection->Reply(http::status::ok, std::string(file->text), file->type, keepAlive);
    } else {
      bad(http::status::not_found, "no page " + target);
    }
    return;
  }
  if (request.method() != http::verb::post) {
    bad(http::status::method_not_allowed, "only GET and POST");
    return;
  }
  nlohmann::json body;
  try {
    body = nlohmann::json::parse(request.body());
  } catch (const nlohmann::json::exception& error) {
    bad(http::status::bad_request, "the body is not JSON: " + std::string(error.what()));
    return;
  }
  if (!body.is_object()) {
    bad(http::status::bad_request, "the body is not a JSON object");
    return;
  }
  auto text = [&](const char* key) -> std::optional<std::string> {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  auto integer = [&](const char* key) -> std::optional<int> {
    auto it = body.find(key);
    if (it == body.end() || !it->is_number_integer()) return std::nullopt;
    const int64_t value = it->get<int64_t>();
    if (value < -1'000'000 || value > 1'000'000) return std::nullopt;
    return static_cast<int>(value);
  };
  if (target == "/click") {
    const auto gauge = text("gauge");
    const auto x = integer("x"), y = integer("y");
    if (!gauge || !x || !y) {
      bad(http::status::bad_request,
          "a click is {\"gauge\": NAME, \"x\": X, \"y\": Y}, X and Y whole numbers");
      return;
    }
    // A gauge not on the panel, or a point outside it: known without the session.
    bool found = false;
    for (const nlohmann::json& g : gauges_) {
      if (g["name"] != *gauge) continue;
      found = true;
      if (*x < 0 || *y < 0 || *x >= g["faceWidth"].get<int>() || *y >= g["faceHeight"].get<int>()) {
        bad(http::status::bad_request,
            "(" + std::to_string(*x) + ", " + std::to_string(*y) + ") is outside " + *gauge +
                ", whose face is " + std::to_string(g["faceWidth"].get<int>()) + " by " +
                std::to_string(g["faceHeight"].get<int>()) + " pixels");
        return;
      }
    }
    if (!found) {
      bad(http::status::not_found, "no gauge " + *gauge + " on the panel");
      return;
    }
    submit(Ask(Request::Kind::kClick, *gauge, *x, *y));
  } else if (target == "/command") {
    const auto line = text("line");
    if (!line) {
      bad(http::status::bad_request, "a command is {\"line\": \"...\"}");
      return;
    }
    submit(Ask(Request::Kind::kCommand, *line));
  } else if (target == "/control") {
    const auto action = text("action");
    if (action == "pause") {
      submit(Ask(Request::Kind::kPause));
    } else if (action == "resume") {
      submit(Ask(Request::Kind::kResume));
    } else if (action == "step") {
      submit(Ask(Request::Kind::kStep));
    } else if (action == "speed") {
      const auto speed = integer("speed");
      if (!speed) {
        bad(http::status::bad_request, "speed needs \"speed\": frames a tick, a whole number");
        return;
      }
      submit(Ask(Request::Kind::kSpeed, {}, *speed));
    } else {
      bad(http::status::bad_request,
          "a control is {\"action\": \"pause\"|\"resume\"|\"step\"|\"speed\"}");
    }
  } else {
    bad(http::status::not_found, "no page " + target);
  }
}

Server::Server(Live& live, const nlohmann::json& scene, uint16_t port)
    : impl_(std::make_unique<Impl>(live, scene, port)) {}
Server::~Server() = default;
uint16_t Server::port() const { return impl_->port(); }
void Server::Run(bool signals) { impl_->Run(signals); }
void Server::Stop() { impl_->Stop(); }
void Server::Publish(std::shared_ptr<const LiveSnapshot> snapshot) {
  impl_->Publish(std::move(snapshot));
}

}  // namespace bench::serve
