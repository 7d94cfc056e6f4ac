#include "bench/serve/server.h"

#include <boost/asio.hpp>
#include <boost/beast.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <list>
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
// With no descriptor left, accepting again waits this long (once an idle
// connection is let go) rather than failing at once, again and again.
constexpr auto kAcceptPause = std::chrono::milliseconds(100);
// A stream with nothing to send is sent a comment this often: a page that
// went away without closing is noticed when it fails.
constexpr auto kPing = std::chrono::seconds(5);
constexpr std::string_view kPingMessage = ": ping\n\n";
// To a page let go for a newer one: it stops asking for frames again.
constexpr std::string_view kByeMessage = "event: bye\ndata: a newer page took this one's place\n\n";

// Kept out of other sites' frames, no sniffing of types, no referrer; the
// page runs its own scripts only and draws bitmaps from data: URIs.
constexpr const char* kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data:; object-src 'none'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

template <class Response>
void SetSafetyHeaders(Response& response) {
  response.set(http::field::cache_control, "no-store");
  response.set("Content-Security-Policy", kContentSecurityPolicy);
  response.set("X-Frame-Options", "DENY");
  response.set("X-Content-Type-Options", "nosniff");
  response.set("Referrer-Policy", "no-referrer");
  response.set("Cross-Origin-Resource-Policy", "same-origin");
}

// Beast's string_view as the standard one (they differ on older Boost).
std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// A media type without its parameters, in lower case: "application/json".
std::string MediaType(std::string_view contentType) {
  std::string_view type = contentType.substr(0, contentType.find(';'));
  while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
  while (!type.empty() && (type.front() == ' ' || type.front() == '\t')) type.remove_prefix(1);
  return Lower(type);
}

struct Refusal {
  http::status status;
  std::string why;
};

// Why this server will not answer `request`, if it will not: a Host not its
// own, a page of another site, a changing request a form could have sent.
// `hosts` are the Host values it answers to, in lower case.
std::optional<Refusal> Refuse(const http::request<http::string_body>& request,
                              const std::vector<std::string>& hosts) {
  const auto hostField = request.find(http::field::host);
  if (hostField == request.end() || hostField->value().empty()) {
    return Refusal{http::status::bad_request, "a request needs a Host"};
  }
  const std::string host = Lower(View(hostField->value()));
  if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) {
    std::string own;
    for (size_t i = 0; i < hosts.size(); ++i) {
      own += (i == 0 ? "" : i + 1 == hosts.size() ? " or " : ", ") + hosts[i];
    }
    return Refusal{http::status::forbidden, "the Host " + std::string(View(hostField->value())) +
                                                " is not this server's: it answers to " + own};
  }
  const auto origin = request.find(http::field::origin);
  if (origin != request.end() && Lower(View(origin->value())) != "http://" + host) {
    return Refusal{http::status::forbidden, "a page of another site (Origin " +
                                                std::string(View(origin->value())) +
                                                ") may not ask this server"};
  }
  const bool changes = request.method() != http::verb::get && request.method() != http::verb::head;
  // Browsers that send no Origin on a GET still say whose page asks; a
  // link followed from another site to the panel is let in.
  const auto site = request.find("Sec-Fetch-Site");
  if (site != request.end()) {
    const std::string from = Lower(View(site->value()));
    const auto mode = request.find("Sec-Fetch-Mode");
    const bool link = !changes && mode != request.end() && Lower(View(mode->value())) == "navigate";
    if (from != "same-origin" && from != "none" && !link) {
      return Refusal{http::status::forbidden, "a page of another site (Sec-Fetch-Site: " +
                                                  std::string(View(site->value())) +
                                                  ") may not ask this server"};
    }
  }
  if (request.method() == http::verb::post) {
    const auto type = request.find(http::field::content_type);
    const std::string media = type == request.end() ? std::string() : MediaType(View(type->value()));
    if (media != "application/json") {
      return Refusal{http::status::forbidden,
                     "a POST needs Content-Type: application/json, not " +
                         (media.empty() ? std::string("none") : media)};
    }
  }
  return std::nullopt;
}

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
    // The names a page of this server's own reaches it by, and the address
    // it listens on.
    const std::string at = ":" + std::to_string(this->port());
    const auto address = acceptor_.local_endpoint().address();
    const std::string listening =
        address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
    for (const std::string& name : {std::string("127.0.0.1"), std::string("localhost"),
                                    std::string("[::1]"), listening}) {
      for (const std::string& host : {name + at, this->port() == 80 ? name : std::string()}) {
        if (!host.empty() && std::find(hosts_.begin(), hosts_.end(), host) == hosts_.end()) {
          hosts_.push_back(Lower(host));
        }
      }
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
    Ping();
    ioc_.run();
  }

  void Stop() {
    net::post(ioc_, [this] {
      boost::system::error_code ignored;
      acceptor_.close(ignored);
      signals_.cancel(ignored);
      acceptPause_.cancel();
      ping_.cancel();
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
    std::chrono::steady_clock::time_point lastWrite;
    bool leaving = false;  // let go for a newer page: told so, then closed
  };

  void Accept();
  // Lets the oldest connection that waits for a request go; false if none.
  bool LetIdleGo();
  void Ping();

  void Pump(const std::shared_ptr<Stream>& stream);
  void Write(const std::shared_ptr<Stream>& stream, std::string_view message);
  void DropStream(std::shared_ptr<Stream> stream);  // by value: it may be an element of streams_
  void LetStreamGo(std::shared_ptr<Stream> stream);
  void Handle(const std::shared_ptr<Connection>& connection,
              const http::request<http::string_body>& request);
  void OpenStream(const std::shared_ptr<Connection>& connection);

  Live& live_;
  std::string scene_;
  nlohmann::json gauges_;
  net::io_context ioc_;
  tcp::acceptor acceptor_;
  net::signal_set signals_;
  net::steady_timer acceptPause_{ioc_};
  net::steady_timer ping_{ioc_};
  std::vector<std::string> hosts_;  // the Host values this server answers to
  std::shared_ptr<const LiveSnapshot> latest_;
  std::vector<std::shared_ptr<Stream>> streams_;     // oldest first
  std::list<std::weak_ptr<Connection>> connections_;  // open ones, oldest first
};

class Server::Impl::Connection : public std::enable_shared_from_this<Connection> {
 public:
  Connection(Impl& server, tcp::socket socket) : server_(server), stream_(std::move(socket)) {}

  // Waiting for a request (or part way through one) with nothing more come
  // yet: a connection that may be let go for a new one. One whose request
  // is there to be read is busy, not idle.
  bool idle() {
    if (!reading_ || closed_) return false;
    beast::error_code error;
    return stream_.socket().available(error) == 0 && !error;
  }
  bool closed() const { return closed_; }

  void Read() {
    parser_.emplace();
    parser_->body_limit(kBodyLimit);
    stream_.expires_after(kReadTimeout);
    reading_ = true;
    head_ = false;
    http::async_read(stream_, buffer_, *parser_,
                     [self = shared_from_this()](beast::error_code error, size_t) {
                       self->reading_ = false;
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
                       self->head_ = self->parser_->get().method() == http::verb::head;
                       self->server_.Handle(self, self->parser_->get());
                     });
  }

  // The answer to the request read last; to a HEAD, its head alone.
  void Reply(http::status status, std::string body, const char* type, bool keepAlive,
             const char* disposition = nullptr) {
    auto response = std::make_shared<http::response<http::string_body>>(status, 11);
    response->set(http::field::content_type, type);
    SetSafetyHeaders(*response);
    if (disposition != nullptr) response->set(http::field::content_disposition, disposition);
    if (status == http::status::method_not_allowed) response->set(http::field::allow, "GET, HEAD, POST");
    response->keep_alive(keepAlive);
    response->body() = std::move(body);
    if (status >= http::status::bad_request && !response->body().ends_with("\n")) {
      response->body() += "\n";
    }
    response->prepare_payload();
    if (head_) {
      const size_t length = response->body().size();
      response->body().clear();
      response->content_length(length);
    }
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
    SetSafetyHeaders(*response);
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

  // Until the page closes its stream (or sends what a stream's page never
  // does): then `gone`. A page says nothing on its stream, so a closed one
  // is known at once, not at the next frame.
  void WatchPeer(std::function<void()> gone) {
    stream_.socket().async_read_some(
        net::buffer(peek_), [self = shared_from_this(), gone = std::move(gone)](
                                beast::error_code error, size_t) mutable {
          if (error) {
            if (error != net::error::operation_aborted || !self->closed_) gone();
            return;
          }
          self->WatchPeer(std::move(gone));
        });
  }

  void Send(std::string_view message, std::function<void(bool)> done) {
    stream_.expires_after(kWriteTimeout);
    net::async_write(stream_, net::buffer(message),
                     [self = shared_from_this(), done = std::move(done)](beast::error_code error,
                                                                          size_t) {
                       self->stream_.expires_never();
                       done(!error);
                     });
  }

  void Close() {
    closed_ = true;
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
    stream_.close();
  }

 private:
  Impl& server_;
  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  bool reading_ = false;
  bool closed_ = false;
  bool head_ = false;
  char peek_[64];
};

void Server::Impl::Accept() {
  acceptor_.async_accept(ioc_, [this](boost::system::error_code error, tcp::socket socket) {
    if (error == net::error::operation_aborted) return;
    if (error) {
      // Most likely no descriptor left (EMFILE): retrying at once would
      // fail at once, for ever. An idle connection makes room for the next
      // try; with none to let go, it comes after a pause.
      if (LetIdleGo()) {
        Accept();
        return;
      }
      acceptPause_.expires_after(kAcceptPause);
      acceptPause_.async_wait([this](boost::system::error_code waited) {
        if (!waited) Accept();
      });
      return;
    }
    connections_.remove_if([](const std::weak_ptr<Connection>& c) {
      auto open = c.lock();
      return !open || open->closed();
    });
    // A frame goes out the moment it is made, not held back to join the
    // next one (Nagle's algorithm would wait for the page's delayed ack).
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<Connection>(*this, std::move(socket));
    if (connections_.size() >= kMaxConnections && !LetIdleGo()) {
      // Every connection is busy with a request: this one is told so.
      connection->Reply(http::status::service_unavailable,
                        "the bench is busy: " + std::to_string(kMaxConnections) +
                            " connections are open, each with a request; try again",
                        "text/plain; charset=utf-8", false);
    } else {
      connections_.push_back(connection);
      connection->Read();
    }
    Accept();
  });
}

bool Server::Impl::LetIdleGo() {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    auto connection = it->lock();
    if (connection && connection->idle()) {
      connection->Close();
      connections_.erase(it);
      return true;
    }
  }
  return false;
}

void Server::Impl::Ping() {
  ping_.expires_after(kPing);
  ping_.async_wait([this](boost::system::error_code error) {
    if (error) return;
    const auto now = std::chrono::steady_clock::now();
    for (auto stream : std::vector(streams_)) {
      if (!stream->writing && now - stream->lastWrite >= kPing) Write(stream, kPingMessage);
    }
    Ping();
  });
}

void Server::Impl::DropStream(std::shared_ptr<Stream> stream) {
  std::erase(streams_, stream);
  stream->connection->Close();
}

// Its place is taken at once; the page is told why (a page whose stream
// merely closed would ask again, and take another's place) and let go.
void Server::Impl::LetStreamGo(std::shared_ptr<Stream> stream) {
  std::erase(streams_, stream);
  stream->leaving = true;
  if (stream->writing) return;  // told once the write under way is done
  stream->writing = true;
  stream->connection->Send(kByeMessage, [stream](bool) { stream->connection->Close(); });
}

void Server::Impl::Write(const std::shared_ptr<Stream>& stream, std::string_view message) {
  stream->writing = true;
  stream->lastWrite = std::chrono::steady_clock::now();
  stream->connection->Send(message, [this, stream](bool ok) {
    stream->writing = false;
    if (!ok) {
      // A closed tab, or a page too slow to take a frame: let it go.
      DropStream(stream);
      return;
    }
    if (stream->leaving) {
      LetStreamGo(stream);
      return;
    }
    // Frames that came while this one went out: the latest of them only.
    Pump(stream);
  });
}

void Server::Impl::Pump(const std::shared_ptr<Stream>& stream) {
  if (stream->writing || stream->leaving || !latest_ || latest_ == stream->sent) return;
  const nlohmann::json frame = FrameJson(*latest_, stream->seen, stream->seenKeyEvent);
  stream->message = "data: " + frame.dump() + "\n\n";
  stream->seen = latest_->session.states;
  if (!latest_->session.keyEvents.empty()) {
    stream->seenKeyEvent = std::max(stream->seenKeyEvent, latest_->session.keyEvents.back().number);
  }
  stream->sent = latest_;
  Write(stream, stream->message);
}

void Server::Impl::OpenStream(const std::shared_ptr<Connection>& connection) {
  // The newest page is the one being looked at: the oldest makes room.
  if (streams_.size() >= kMaxStreams) LetStreamGo(streams_.front());
  auto stream = std::make_shared<Stream>();
  stream->connection = connection;
  stream->writing = true;
  streams_.push_back(stream);
  connection->StartEvents([this, stream](bool ok) {
    stream->writing = false;
    if (!ok) {
      DropStream(stream);
      return;
    }
    if (stream->leaving) {
      LetStreamGo(stream);
      return;
    }
    stream->lastWrite = std::chrono::steady_clock::now();
    stream->connection->WatchPeer([this, stream] { DropStream(stream); });
    Pump(stream);
  });
}

void Server::Impl::Handle(const std::shared_ptr<Connection>& connection,
                          const http::request<http::string_body>& request) {
  const bool keepAlive = request.keep_alive();
  // The path alone: a query changes nothing here.
  const std::string_view whole = View(request.target());
  const std::string target(whole.substr(0, whole.find('?')));
  auto bad = [&](http::status status, const std::string& why) {
    connection->Reply(status, why, "text/plain; charset=utf-8", keepAlive);
  };
  if (auto refusal = Refuse(request, hosts_)) {
    bad(refusal->status, refusal->why);
    return;
  }
  if (!target.starts_with("/")) {
    bad(http::status::not_found, "no page " + std::string(whole));
    return;
  }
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

  if (request.method() == http::verb::get || request.method() == http::verb::head) {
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
      if (request.method() == http::verb::head) {
        connection->Reply(http::status::ok, {}, "text/event-stream", false);
      } else {
        OpenStream(connection);
      }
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
    bad(http::status::method_not_allowed, "only GET, HEAD and POST");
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
