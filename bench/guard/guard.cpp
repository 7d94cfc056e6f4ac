/*
 * RunGuard turns a gauge's crash or hang into a report and an exit with its own status, after
 * writing out the held lines of the outputs it keeps. Only one guard may be armed; the `armed`
 * pointer lets signal handlers, the Windows exception filter and the sanitizer's death callback
 * reach it. Attached to a host as a layer, Enter and Leave count calls in calls_ and depth_; the
 * watcher thread sees calls_ unchanged while a call is under way for callSeconds and calls Hung.
 * On POSIX, Hung signals the main thread; on Windows, it suspends the main thread. Report builds
 * its message in a fixed buffer and writes it to stderr.
 */
#include "bench/guard/guard.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports AddressSanitizer through __has_feature, GCC through __SANITIZE_ADDRESS__; either
// defines GAUGE_SANITIZED.
#define GAUGE_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define GAUGE_SANITIZED 1
#endif
#if defined(GAUGE_SANITIZED)
#include <sanitizer/common_interface_defs.h>
#endif

namespace bench {

namespace {

// The guard that handlers act on; the constructor refuses a second one while this is set.
RunGuard* armed = nullptr;

#if defined(GAUGE_SANITIZED)
// A sanitizer that stops the bench (a bad read or write, undefined
// behaviour) ends the run as a crash would, with its own report and exit
// status: the outputs are written out first.
void OnSanitizerDeath() {
  RunGuard* guard = armed;
  if (guard == nullptr) return;
  guard->WriteOutputs();
  guard->Report("stopped by the sanitizer (its report is above)", false);
}
#endif

// A message made without allocating, for a signal handler.
class Text {
 public:
  // Text beyond the 4096-byte buffer is dropped rather than allocated for.
  Text& operator<<(std::string_view text) {
    const size_t n = text.size() < sizeof data_ - size_ ? text.size() : sizeof data_ - size_;
    std::memcpy(data_ + size_, text.data(), n);
    size_ += n;
    return *this;
  }
  // Digits are produced least significant first, then emitted in reverse; `digits` pads with
  // zeros. Number(255, 16, 4): 'f', 'f', then '0', '0' until the count is 4, printed as "00ff". No
  // more than 20 digits are produced.
  Text& Number(uint64_t value, int base = 10, int digits = 1) {
    char digitsText[24];
    int count = 0;
    do {
      digitsText[count++] = "0123456789abcdef"[value % static_cast<uint64_t>(base)];
      value /= static_cast<uint64_t>(base);
    } while ((value != 0 || count < digits) && count < 20);
    while (count > 0) *this << std::string_view(&digitsText[--count], 1);
    return *this;
  }
  // Partial writes are continued; an error or a zero-byte write ends the loop, leaving the rest
  // unwritten.
  void WriteTo(int fd) const {
    size_t done = 0;
    while (done < size_) {
#if defined(_WIN32)
      const int n = _write(fd, data_ + done, static_cast<unsigned>(size_ - done));
#else
      const ssize_t n = ::write(fd, data_ + done, size_ - done);
#endif
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }

 private:
  char data_[4096];
  size_t size_ = 0;
};

// Truncates to size − 1 characters and always terminates; `size` must be at least 1.
void CopyText(char* into, size_t size, std::string_view text) {
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(into, text.data(), n);
  into[n] = '\0';
}

#if defined(_WIN32)

HANDLE mainThread = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER savedFilter = nullptr;

const char* ExceptionName(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_IN_PAGE_ERROR: return "page error";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "integer overflow";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_STACK_CHECK:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_DENORMAL_OPERAND: return "floating-point exception";
    default: return "exception";
  }
}

// Returning CONTINUE_SEARCH lets the system's own handling go on; the process is ended directly
// only when the fault was inside a gauge.
LONG WINAPI OnException(EXCEPTION_POINTERS* info) {
  RunGuard* guard = armed;
  if (guard == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  guard->WriteOutputs();
  const DWORD code = info->ExceptionRecord->ExceptionCode;
  char what[96];
  std::snprintf(what, sizeof what, "exception 0x%08lx (%s)", static_cast<unsigned long>(code),
                ExceptionName(code));
  guard->Report(what, false);
  if (guard->InGauge()) TerminateProcess(GetCurrentProcess(), RunGuard::kExitStatus);
  return EXCEPTION_CONTINUE_SEARCH;
}

// GetCurrentThread gives a pseudo-handle that means the calling thread, so it is duplicated into a
// real handle the watcher can suspend.
void Arm() {
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                  FALSE, DUPLICATE_SAME_ACCESS);
  savedFilter = SetUnhandledExceptionFilter(OnException);
}

void Disarm() {
  SetUnhandledExceptionFilter(savedFilter);
  CloseHandle(mainThread);
  mainThread = nullptr;
}

// The watcher found a call that has not come back: the main thread is
// stopped where it is while the guard writes out and reports.
void Hung(RunGuard& guard, const std::atomic<uint64_t>& calls, uint64_t seen) {
  // The call may return between the watcher's check and the suspend, so the count and InGauge are
  // checked again with the thread stopped; if it moved on, the thread resumes and nothing is
  // reported.
  if (SuspendThread(mainThread) == static_cast<DWORD>(-1)) return;
  if (calls.load() != seen || !guard.InGauge()) {
    ResumeThread(mainThread);
    return;
  }
  guard.WriteOutputs();
  guard.Report(nullptr, true);
  TerminateProcess(GetCurrentProcess(), RunGuard::kExitStatus);
}

#else

// The signals of a fault, and the one the watcher sends for a call that
// has not come back.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kHungSignal = SIGALRM;
// One saved action for each fault signal, plus one for the hang signal at the end.
struct sigaction saved[sizeof kFaultSignals / sizeof kFaultSignals[0] + 1];
pthread_t mainThread;
stack_t savedStack;
// A stack of its own for the handler, so that a gauge that overflowed its
// stack is reported too.
char* handlerStack = nullptr;
constexpr size_t kHandlerStackSize = 1 << 16;

const char* SignalName(int signal) {
  switch (signal) {
    case SIGSEGV: return "segmentation fault";
    case SIGBUS: return "bus error";
    case SIGILL: return "illegal instruction";
    case SIGFPE: return "arithmetic exception";
    case SIGABRT: return "aborted";
    default: return "signal";
  }
}

// Runs on the alternate stack that Arm installs.
void OnSignal(int signal, siginfo_t*, void*) {
  RunGuard* guard = armed;
  // A hang signal is acted on only if a gauge call is still under way; otherwise the handler
  // returns and the run goes on.
  if (signal == kHungSignal) {
    // The call may have come back since the watcher looked.
    if (guard == nullptr || !guard->InGauge()) return;
    guard->WriteOutputs();
    guard->Report(nullptr, true);
    _exit(RunGuard::kExitStatus);
  }
  if (guard != nullptr) {
    guard->WriteOutputs();
    char what[64];
    size_t n = 0;
    auto add = [&](const char* part) {
      for (; *part != '\0' && n < sizeof what - 1; ++part) what[n++] = *part;
    };
    // The signal number in two decimal digits without allocating: 11 gives "11"; 6 gives "06", and
    // the leading '0' is skipped to print "6". Numbers of 100 or more are not handled.
    char number[4] = {static_cast<char>('0' + signal / 10 % 10), static_cast<char>('0' + signal % 10), 0, 0};
    add("signal ");
    add(signal >= 10 ? number : number + 1);
    add(" (");
    add(SignalName(signal));
    add(")");
    what[n] = '\0';
    guard->Report(what, false);
    if (guard->InGauge()) _exit(RunGuard::kExitStatus);
  }
  // The bench's own fault: it ends the process as it would have.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

// The thread that constructs the guard is the one the hang signal is later sent to.
void Arm() {
  mainThread = pthread_self();
  handlerStack = static_cast<char*>(std::malloc(kHandlerStackSize));
  stack_t stack{};
  stack.ss_sp = handlerStack;
  stack.ss_size = kHandlerStackSize;
  sigaltstack(&stack, &savedStack);
  struct sigaction action {};
  action.sa_sigaction = OnSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  size_t i = 0;
  for (int signal : kFaultSignals) sigaction(signal, &action, &saved[i++]);
  sigaction(kHungSignal, &action, &saved[i]);
}

// Handlers and the alternate stack are restored before the stack is freed, so no handler can run
// on freed memory.
void Disarm() {
  size_t i = 0;
  for (int signal : kFaultSignals) sigaction(signal, &saved[i++], nullptr);
  sigaction(kHungSignal, &saved[i], nullptr);
  sigaltstack(&savedStack, nullptr);
  std::free(handlerStack);
  handlerStack = nullptr;
}

// Only sends the signal; OnSignal decides whether the call is still hung.
void Hung(RunGuard&, const std::atomic<uint64_t>&, uint64_t) {
  pthread_kill(mainThread, kHungSignal);
}

#endif

}  // namespace

// The bound is formatted now (2.5 gives "2.5") so that Report, inside a handler, only copies text.
// No watcher is started when callSeconds is 0 or less.
RunGuard::RunGuard(double callSeconds) : callSeconds_(callSeconds) {
  if (armed != nullptr) throw std::logic_error("a run guard is armed already");
  CopyText(place_, sizeof place_, "the run");
  std::snprintf(bound_, sizeof bound_, "%g", callSeconds_);
  armed = this;
  Arm();
#if defined(GAUGE_SANITIZED)
  __sanitizer_set_death_callback(OnSanitizerDeath);
#endif
  if (callSeconds_ > 0) watcher_ = std::thread([this] { Watch(); });
}

RunGuard::~RunGuard() {
  // stopping_ is set under the mutex so that the watcher's wait predicate sees it. The watcher is
  // joined before Disarm, so it can no longer signal or suspend the main thread once the handlers
  // are restored.
  if (watcher_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    stop_.notify_all();
    watcher_.join();
  }
  Disarm();
#if defined(GAUGE_SANITIZED)
  __sanitizer_set_death_callback(nullptr);
#endif
  armed = nullptr;
}

void RunGuard::Watch(Host& host) {
  host_ = &host;
  // The guard joins the host's layers only when hangs are watched, so Enter and Leave are called
  // only then.
  if (callSeconds_ > 0) host.AddLayer(*this);
}

void RunGuard::SetPlace(std::string_view place) { CopyText(place_, sizeof place_, place); }

// Takes the first slot that is empty or already holds this output; throws when every slot holds
// another.
void RunGuard::Keep(io::OutputFile& output) {
  for (io::OutputFile*& slot : outputs_) {
    if (slot == nullptr || slot == &output) {
      slot = &output;
      return;
    }
  }
  throw std::logic_error("a run guard keeps at most 8 outputs");
}

// Clears every slot that holds the output, and the end line's output too, so neither is written
// through after release.
void RunGuard::Release(io::OutputFile& output) {
  for (io::OutputFile*& slot : outputs_) {
    if (slot == &output) slot = nullptr;
  }
  if (endOutput_ == &output) endOutput_ = nullptr;
}

void RunGuard::SetEndLine(io::OutputFile* output, std::string_view line) {
  endOutput_ = output;
  CopyText(endLine_, sizeof endLine_, line);
}

// calls_ changes on both entry and return, so any gauge call restarts the watcher's clock; release
// pairs with the watcher's acquire loads.
void RunGuard::Enter(Gauge&, Routine, uint32_t) {
  depth_.fetch_add(1, std::memory_order_relaxed);
  calls_.fetch_add(1, std::memory_order_release);
}

void RunGuard::Leave(Gauge&, Routine, uint32_t) {
  depth_.fetch_sub(1, std::memory_order_relaxed);
  calls_.fetch_add(1, std::memory_order_release);
}

void RunGuard::WriteOutputs() noexcept {
  for (io::OutputFile* output : outputs_) {
    if (output != nullptr) output->WriteHeldLines();
  }
}

void RunGuard::Report(const char* what, bool hung) noexcept {
  Text text;
  text << "gaugebench: " << place_ << ": ";
  // With no current gauge, the fault is put down to the bench itself, and no end line is written.
  const Gauge* gauge = host_ != nullptr ? host_->current() : nullptr;
  if (gauge == nullptr) {
    text << "the bench itself failed, outside any gauge's code: " << what << "\n";
  } else {
    text << "module " << gauge->name << (hung ? " did not return from " : " crashed in ")
         << RoutineName(host_->routine());
    if (host_->routine() == Routine::kHandler) {
      text << " (click area ";
      text.Number(host_->area()) << ")";
    }
    if (hung) {
      text << " within " << bound_ << " s; the run is stopped\n";
    } else {
      text << ": " << what << "\n";
    }
    // The end line goes only to the output set by SetEndLine, after the gauge's failure is known.
    if (endOutput_ != nullptr) {
      endOutput_->Write(endLine_);
      endOutput_->WriteHeldLines();
    }
  }
  text.WriteTo(2);
}

// The tick is a quarter of the bound, but at most 0.25 s: a 2 s bound checks every 0.25 s, a 0.4 s
// bound every 0.1 s. A hang is thus seen between one bound and one bound plus a tick after the
// last change.
void RunGuard::Watch() {
  const auto bound = std::chrono::duration<double>(callSeconds_);
  const auto tick = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::min(bound / 4, std::chrono::duration<double>(0.25)));
  uint64_t seen = calls_.load(std::memory_order_acquire);
  auto since = std::chrono::steady_clock::now();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_.wait_for(lock, tick, [this] { return stopping_; })) {
    const uint64_t now = calls_.load(std::memory_order_acquire);
    const auto time = std::chrono::steady_clock::now();
    // The clock restarts when any call entered or returned, or when no call is under way.
    if (now != seen || depth_.load(std::memory_order_relaxed) <= 0) {
      seen = now;
      since = time;
    } else if (time - since >= bound) {
      Hung(*this, calls_, seen);
      // If Hung returns, the clock restarts from now, so the same call is reported again only
      // after another full bound.
      since = time;  // the call came back after all
    }
  }
}

}  // namespace bench
