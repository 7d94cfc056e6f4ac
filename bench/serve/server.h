// The live panel's web server: one page and its files, the scene once, the
// elements' states as they change (Server-Sent Events), and the pilot's
// clicks and controls back as POSTs. HTTP is Boost.Beast's; it listens on
// 127.0.0.1 only, on one thread of its own.
//
//   GET  /              the page (serve.html; panel.js, serve.js, serve.css)
//   GET  /scene         the scene, the legends and the key events' names (JSON)
//   GET  /state         the latest frame, every element (JSON)
//   GET  /events        a stream of frames: each one's changes since the last
//                       sent to this page; a slow page is sent the latest
//                       frame when it is ready for one, never a queue
//   GET  /session.bench the session so far as a bench script
//   POST /click         {"gauge": G, "x": X, "y": Y}, in the gauge's own pixels
//   POST /command       {"line": "heading-bug 330"}
//   POST /control       {"action": "pause"|"resume"|"step"|"speed", "speed": N}
//
// A bad request gets a 4xx with a line saying why; a request the session
// has no room for (a flood of clicks) a 503, and it is dropped.
//
// Only this server's own pages drive it. Every request must name this
// server in its Host (127.0.0.1, localhost or [::1] with its port: a page
// that reached it by a name of its own, after DNS rebinding, is refused),
// must not come from another site's page (its Origin, or its Sec-Fetch-Site
// unless it is a link followed), and a POST must say its body is
// application/json, which a plain form or a no-cors fetch cannot. A refused
// request gets a 403 with the reason. Every answer keeps the page out of
// other sites' frames and tells the browser not to sniff its type.
//
// Nothing grows without bound: at most kMaxConnections at once (a new one
// lets the oldest idle one go), a pause before accepting again when the
// process has no descriptor left, at most kMaxStreams pages (a new page
// lets the oldest go); a closed page is noticed at once (a read is kept
// pending on its stream) and a page that went away without closing by a
// comment sent every few seconds.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/serve/live.h"

namespace bench::serve {

class ServeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Server {
 public:
  static constexpr size_t kMaxStreams = 16;
  static constexpr size_t kMaxConnections = 128;

  // Listens on 127.0.0.1:`port` (0: a free port). Throws ServeError naming
  // the port when it cannot.
  Server(Live& live, const nlohmann::json& scene, uint16_t port);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  uint16_t port() const;

  // Serves until Stop() (from any thread, or a signal to the process when
  // `signals` is set).
  void Run(bool signals);
  void Stop();

  // From any thread: the newest frame, for every page.
  void Publish(std::shared_ptr<const LiveSnapshot> snapshot);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// The JSON of a frame for a page that last saw `seen` (empty: nothing yet)
// and the key events up to `seenKeyEvent`.
nlohmann::json FrameJson(const LiveSnapshot& snapshot,
                         const std::vector<std::vector<ElementState>>& seen, int64_t seenKeyEvent);

}  // namespace bench::serve
