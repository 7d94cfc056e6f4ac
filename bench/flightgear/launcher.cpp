/*
 * Starts FlightGear in a session of its own, with its output in a log, and ends it with everything
 * it started. The constructor builds the command line and environment, opens the log and forks;
 * the child becomes a session leader and execs, and if exec fails it sends errno back through a
 * close-on-exec pipe, so the bench learns at once whether the program started. A guardian process
 * then waits on a second pipe whose write end only the bench keeps, and signals FlightGear's
 * process group when that end closes, whether through Stop or because the bench died.
 * WaitUntilFlying then polls the property server until the flight model's clock moves.
 */
#include "bench/flightgear/launcher.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <sstream>
#include <thread>

#include "bench/flightgear/mapping.h"
#include "bench/flightgear/property_client.h"

// The bench's own environment, which Environment copies for the child.
extern char** environ;

namespace flightgear {
namespace {

using namespace std::chrono_literals;

// Default stream formatting drops trailing zeros, so 8.0 gives "8" and 109.55 gives "109.55", the
// forms the command-line test expects.
std::string Number(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// For messages: 240 s gives "240 s".
std::string Seconds(std::chrono::seconds s) { return std::to_string(s.count()) + " s"; }

// The environment FlightGear starts with: ours, with its settings folder
// and, headless, software rendering kept to the one thread.
std::vector<std::string> Environment(const LaunchOptions& o, const std::filesystem::path& home) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    // Any inherited value is dropped so that the name appears once, with the bench's value
    // appended below.
    if (entry.starts_with("FG_HOME=") || entry.starts_with("LP_NUM_THREADS=")) continue;
    env.emplace_back(entry);
  }
  env.push_back("FG_HOME=" + home.string());
  if (o.headless) env.push_back("LP_NUM_THREADS=0");
  return env;
}

// The pointers point into `strings`, so those strings must outlive the result and must not be
// resized. The list ends with the null entry that exec needs.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A process that ends FlightGear's process group if the bench ends without
// doing so itself (killed, or interrupted at the terminal, whose Ctrl-C
// does not reach FlightGear's own session): it waits for the end of a pipe
// that only the bench holds open.
pid_t StartGuardian(pid_t group, int pipeRead, int pipeWrite) {
  // Forked after FlightGear has started; in the child, fork returned 0.
  const pid_t guardian = fork();
  if (guardian != 0) return guardian;  // the bench (-1: no guardian)
  // The guardian's inherited copy of the write end must go, or its own read would never see end of
  // file.
  close(pipeWrite);
  char byte = 0;
  // Blocks until every write end is closed, which is the bench calling Stop or the bench dying; a
  // read interrupted by a signal is retried.
  while (read(pipeRead, &byte, 1) < 0 && errno == EINTR) {
  }
  kill(-group, SIGTERM);
  const timespec tenth{0, 100000000};
  // Polls with signal 0 up to 100 times 0.1 s, about 10 s, while any member of the group is alive;
  // then the group is forced to end.
  for (int i = 0; i < 100 && kill(-group, 0) == 0; ++i) nanosleep(&tenth, nullptr);
  kill(-group, SIGKILL);
  // _exit leaves the bench's exit handlers and buffers, inherited by fork, alone.
  _exit(0);
}

}  // namespace

std::string LastLinesOf(const std::filesystem::path& file, int count) {
  std::ifstream in(file);
  std::deque<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    lines.push_back(line);
    if (static_cast<int>(lines.size()) > count) lines.pop_front();
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

// Order of the command: the wrappers, fgfs, the placement, the flight options, an optional
// heading, the headless or window set, then `extra` last.
std::vector<std::string> FlightGearProcess::CommandLine(const LaunchOptions& o, uint16_t port) {
  std::vector<std::string> c;
  if (o.headless) {
    // xvfb-run's -a takes a free display number, searching from the one after -n.
    c = {"dbus-run-session",    "--", "xvfb-run", "-a", "-n", std::to_string(o.firstDisplay), "-s",
         "-screen 0 640x480x24"};
  } else if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    c = {"dbus-run-session", "--"};
  }
  std::vector<std::string> where;
  if (o.position) {
    char lat[32];
    char lon[32];
    // Fixed seven decimals: 37.5484 gives "37.5484000".
    std::snprintf(lat, sizeof lat, "%.7f", o.position->latitudeDeg);
    std::snprintf(lon, sizeof lon, "%.7f", o.position->longitudeDeg);
    where = {std::string("--lat=") + lat, std::string("--lon=") + lon};
  } else {
    where = {"--airport=" + o.airport, "--runway=" + o.runway,
             "--offset-distance=" + Number(o.distanceNm)};
  }
  // fgfs is element 0 when there are no wrappers, element 2 under dbus-run-session alone and
  // element 8 headless.
  c.push_back(o.fgfs.string());
  c.insert(c.end(), where.begin(), where.end());
  const std::vector<std::string> flight = {
      "--fdm=jsb",
      "--aircraft=" + o.aircraft,
      "--altitude=" + Number(o.altitudeFt),
      "--vc=" + Number(o.airspeedKt),
      "--in-air",
      "--nav1=" + Number(o.nav1FrequencyMhz),
      "--speed=" + Number(o.speedUp),
      "--max-fps=" + std::to_string(o.maxFps),
      // The property server answers every frame (its rate is at most the frame rate).
      "--telnet=socket,bi,1000,127.0.0.1," + std::to_string(port) + ",tcp",
      "--enable-auto-coordination",
      "--disable-ai-traffic",
      "--disable-real-weather-fetch",
      "--disable-terrasync",
      "--disable-splash-screen",
      // The settings folder is kept for FlightGear's navigation cache
      // (which saves half a minute of every start), not for settings.
      "--restore-defaults",
      "--disable-save-on-exit",
  };
  c.insert(c.end(), flight.begin(), flight.end());
  if (o.headingDeg) c.push_back("--heading=" + Number(*o.headingDeg));
  if (o.headless) {
    // Nothing worth drawing where nobody looks: the processor goes to the flight.
    const std::vector<std::string> dark = {
        "--disable-sound",
        "--geometry=160x120",
        "--disable-panel",
        "--disable-hud",
        "--fog-disable",
        "--disable-clouds",
        "--disable-clouds3d",
        "--disable-random-objects",
        "--disable-random-vegetation",
        "--disable-random-buildings",
        "--prop:/sim/rendering/shadows/enabled=false",
        "--prop:/sim/rendering/draw-mask/terrain=false",
        "--prop:/sim/rendering/draw-mask/models=false",
        "--prop:/sim/rendering/draw-mask/aircraft=false",
        "--prop:/sim/rendering/draw-mask/clouds=false",
    };
    c.insert(c.end(), dark.begin(), dark.end());
  } else {
    c.push_back("--timeofday=noon");
  }
  c.insert(c.end(), o.extra.begin(), o.extra.end());
  return c;
}

FlightGearProcess::FlightGearProcess(const LaunchOptions& options) : options_(options) {
  // Checked before anything is started, so a failure here leaves nothing to clean up.
  if (!options_.headless && std::getenv("DISPLAY") == nullptr) {
    throw FlightGearError("FlightGear in a window needs a display, and DISPLAY is not set");
  }
  // With 0 a free port is chosen here, so the command line can name it.
  port_ = options_.port != 0 ? options_.port : FreeLoopbackPort();
  command_ = CommandLine(options_, port_);
  std::filesystem::path home = options_.home;
  // By default the settings folder sits beside the log: "flightgear.log" gives "flightgear.home".
  if (home.empty()) home = std::filesystem::path(options_.log).replace_extension(".home");
  // A folder that cannot be made is ignored here.
  std::error_code ignored;
  std::filesystem::create_directories(home, ignored);

  // O_TRUNC makes each start replace the last log. O_CLOEXEC keeps this descriptor out of
  // FlightGear; only the copies made by dup2 below reach it.
  const int log = open(options_.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (log < 0) {
    throw FlightGearError("cannot write FlightGear's log " + options_.log.string() + ": " +
                          std::strerror(errno));
  }
  int guard[2];
  if (pipe2(guard, O_CLOEXEC) != 0) {
    close(log);
    throw FlightGearError(std::string("cannot start FlightGear: ") + std::strerror(errno));
  }
  // A mutable copy, because Pointers needs writable strings and command_ must stay as it is. All
  // of this is built before fork, so the child only has to redirect and exec.
  std::vector<std::string> args = command_;
  std::vector<std::string> env = Environment(options_, home);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  // The write end closes on a successful exec, so the bench's read sees end of file. After a
  // failed exec, the child writes its errno into it.
  int started[2];  // tells the bench whether exec failed
  if (pipe2(started, O_CLOEXEC) != 0) {
    close(log);
    close(guard[0]);
    close(guard[1]);
    throw FlightGearError(std::string("cannot start FlightGear: ") + std::strerror(errno));
  }
  pid_ = fork();
  if (pid_ == 0) {
    // FlightGear and all it starts form a session of their own, which the
    // bench ends as one.
    setsid();
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    execvpe(argv[0], argv.data(), envp.data());
    const int error = errno;
    (void)!write(started[1], &error, sizeof error);
    // Exit code 127 after a failed exec, without running the bench's exit handlers.
    _exit(127);
  }
  close(log);
  // The bench's copy of the write end must close before the read, or that read would block even
  // after a successful exec.
  close(started[1]);
  if (pid_ < 0) {
    close(started[0]);
    close(guard[0]);
    close(guard[1]);
    throw FlightGearError(std::string("cannot start FlightGear: ") + std::strerror(errno));
  }
  int execError = 0;
  // Reads 0 bytes, which is end of file, when exec succeeded, and a whole int when it failed.
  const bool failed = read(started[0], &execError, sizeof execError) == sizeof execError;
  close(started[0]);
  if (failed) {
    // Reaps the failed child so that no zombie is left behind.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    close(guard[0]);
    close(guard[1]);
    throw FlightGearError("cannot start " + command_.front() + ": " + std::strerror(execError));
  }
  // Started only once exec has succeeded. If this fork fails, guardian_ is -1 and Stop does not
  // wait for it.
  guardian_ = StartGuardian(pid_, guard[0], guard[1]);
  close(guard[0]);
  guardWrite_ = guard[1];  // held open until FlightGear is ended

  // A constructor that throws runs no destructor, so Stop must be called here to end the processes
  // already started.
  try {
    WaitUntilFlying();
  } catch (...) {
    Stop();
    throw;
  }
}

FlightGearProcess::~FlightGearProcess() { Stop(); }

bool FlightGearProcess::Exited() {
  // The status is cached because a child that has been reaped cannot be waited for again. waitpid
  // returns 0 while the child runs and -1 on error, and both count as not exited.
  if (exitStatus_) return true;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
  exitStatus_ = status;
  return true;
}

void FlightGearProcess::Stop() {
  // Stop does nothing when the process has never started or has already been stopped, so calling
  // it twice does no harm.
  if (pid_ <= 0) return;
  // The session leader is not reaped before the end, so its process group
  // cannot be another's when it is signalled.
  kill(-pid_, SIGTERM);
  // Waits up to 100 times 100 ms, about 10 s, for the leader to exit.
  for (int i = 0; i < 100 && !Exited(); ++i) std::this_thread::sleep_for(100ms);
  // Sent even after the leader has exited, so that descendants still left in its group are ended
  // too.
  kill(-pid_, SIGKILL);
  if (!exitStatus_) waitpid(pid_, nullptr, 0);
  pid_ = -1;
  // Closing the write end lets the guardian's read return, after which it signals what is left of
  // the group and exits.
  if (guardWrite_ >= 0) close(guardWrite_);
  guardWrite_ = -1;
  if (guardian_ > 0) waitpid(guardian_, nullptr, 0);
  guardian_ = -1;
}

std::string FlightGearProcess::LastLines(int count) const {
  return LastLinesOf(options_.log, count);
}

// Each round checks for an early exit, then the deadline, then asks the property server, and
// sleeps 500 ms before the next round.
void FlightGearProcess::WaitUntilFlying() {
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + options_.startLimit;
  // Each failure message carries the log's last 25 lines.
  auto failure = [&](const std::string& what) {
    return FlightGearError(what + "; its last words, from " + options_.log.string() + ":\n" +
                           LastLines(25));
  };
  std::optional<PropertyClient> fg;
  double firstTime = -1.0;  // FlightGear's clock when its flight model was first seen running
  while (true) {
    if (Exited()) {
      const int status = *exitStatus_;
      // The message shows the exit code for a normal exit and the signal number otherwise.
      throw failure("FlightGear ended before it flew (" +
                    (WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                       : "signal " + std::to_string(WTERMSIG(status))) +
                    ")");
    }
    if (std::chrono::steady_clock::now() > deadline) {
      // The message depends on whether a connection was ever made: with one, the server answers
      // but the flight model does not run.
      throw failure("FlightGear did not fly within " + Seconds(options_.startLimit) +
                    (fg ? " (its property server answers, its flight model does not run)"
                        : " (its property server at 127.0.0.1:" + std::to_string(port_) +
                              " never answered)"));
    }
    try {
      // One connection is kept across rounds, with a 2000 ms limit on each exchange.
      if (!fg) fg.emplace("127.0.0.1", port_, std::chrono::milliseconds(2000));
      const std::string ready = fg->Get(property::kFlightModelReady);
      const double time = ReadNumber(fg->Get("/sim/time/elapsed-sec"), "/sim/time/elapsed-sec");
      // Two readings are needed: with the flag set and time 12.0 in one round, a later round
      // reading 12.5 ends the wait; a round that reads 12.0 again does not.
      if (ready == "true" || ready == "1") {
        // Flying once its clock moves.
        if (firstTime >= 0.0 && time > firstTime) break;
        if (firstTime < 0.0) firstTime = time;
      }
    } catch (const FlightGearError&) {
      // The first time is dropped with the connection, so both readings always come from the same
      // connection.
      fg.reset();  // not listening yet, or busy loading: try again
      firstTime = -1.0;
    }
    std::this_thread::sleep_for(500ms);
  }
  // Measured from the start of this wait, after the fork.
  startSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace flightgear
