/*
 * Runs one validation check in a separate process and turns however that process ends into an
 * Outcome. The child side reports through a LineLog, which writes one tagged line per record to a
 * file descriptor. The parent reads that record pipe and a second pipe carrying the child's
 * standard output and error. It feeds each complete record line to TakeRecord as it arrives and
 * keeps the error text for SplitErrors. On POSIX the child is a fork that calls RunCheckHere
 * directly; on Windows the executable starts itself again with the check's arguments. After the
 * child ends, the exit status, a timeout or a missing D record decides the ending text.
 */
#include "bench/validate/child.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "bench/io/files.h"

namespace bench::validate {

namespace {

// Handles one complete record line from the child.
void TakeRecord(std::string_view line, Outcome& outcome, const ChildJob& job,
                const std::function<void(std::string_view)>& onTrace) {
  // An empty line has no tag and is ignored, as is any unknown tag in the switch below.
  if (line.empty()) return;
  const char tag = line[0];
  // The tag and one separating space come first, so the text starts at offset 2; a bare "D", or a
  // tag followed only by a space, gives empty text. For "S load" the text is "load".
  const std::string_view text = line.size() > 2 ? line.substr(2) : std::string_view();
  switch (tag) {
    case 'S':
      // Only the latest step is kept, so after a crash or hang lastStep tells where the child was.
      outcome.lastStep = text;
      // Steps are shown under a "  -- " prefix and trace lines are indented further; both go to
      // onTrace only when the job traces.
      if (job.trace) onTrace("  -- " + std::string(text));
      break;
    case 'T':
      if (job.trace) onTrace("     " + std::string(text));
      break;
    case 'F':
      // Failures are appended in arrival order, so the parent keeps the order in which the check
      // reported them.
      outcome.failures.emplace_back(text);
      break;
    case 'K':
      outcome.skip = text;
      break;
    case 'D':
      // Set only by the D record, which the child writes after the check returns; without it, even
      // exit status 0 counts as ending early.
      outcome.done = true;
      break;
    default:
      break;
  }
}

// Takes every complete line out of `buffer`.
void TakeLines(std::string& buffer, Outcome& outcome, const ChildJob& job,
               const std::function<void(std::string_view)>& onTrace) {
  // start marks the first byte not yet consumed; each newline found ends one record, which is
  // passed on without its newline.
  size_t start = 0;
  for (size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1) {
    TakeRecord(std::string_view(buffer).substr(start, end - start), outcome, job, onTrace);
  }
  // Only consumed bytes are erased, so a trailing partial line stays at the front of the buffer
  // until the rest of it arrives: from "S a\nT b" the buffer keeps "T b".
  buffer.erase(0, start);
}

// Splits the child's error text into non-empty lines and drops a trailing carriage return so CR LF
// endings match LF ones; a last line without a newline still counts.
void SplitErrors(const std::string& text, Outcome& outcome) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) outcome.errors.push_back(std::move(line));
    start = end + 1;
  }
}

}  // namespace

// Builds tag, space, text and newline into one string. Any newline or carriage return inside the
// text becomes a space, because a line break would split the record and the parent would read the
// remainder as a new tag.
void LineLog::Write(char tag, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 3);
  line += tag;
  line += ' ';
  for (char c : text) line += (c == '\n' || c == '\r') ? ' ' : c;
  line += '\n';
  const char* data = line.data();
  size_t left = line.size();
  // A write may take fewer bytes than asked, so the loop moves past what was written until the
  // whole line is out.
  while (left > 0) {
#if defined(_WIN32)
    const int written = _write(fd_, data, static_cast<unsigned>(left));
#else
    const ssize_t written = ::write(fd_, data, left);
#endif
    if (written <= 0) return;  // the parent has gone; nothing to tell
    data += written;
    left -= static_cast<size_t>(written);
  }
}

// Copies the job's settings into the environment the check sees and points its report at the given
// log; a file error while running the check is turned into a skip on that same log.
void RunCheckHere(const ChildJob& job, CheckLog& report) {
  CheckEnv env;
  env.moduleFile = job.moduleFile;
  env.gauge = job.gauge;
  env.seed = job.seed;
  env.steps = job.steps;
  env.trace = job.trace;
  env.report = &report;
  try {
    job.check->run(env);
  } catch (const io::FileError& error) {
    // The world the check needs could not be made: no fault of the module.
    report.Skip(error.what());
  }
}

#if defined(_WIN32)

namespace {

// Converts UTF-8 to UTF-16 in two calls: the first measures the wide length, the second fills a
// string of exactly that size. Empty input returns early.
std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                    nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
  return wide;
}

// One argument quoted the way the C runtime splits a command line.
std::wstring QuoteArgument(const std::wstring& argument) {
  // Every argument is wrapped in quotes. Backslashes are only counted until the next character is
  // known: before a quote they are doubled plus one to escape it, before anything else they stay
  // as they are, and at the end they are doubled so they do not escape the closing quote. The
  // argument a\"b becomes "a\\\"b".
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  out += L'"';
  return out;
}

// Takes what a pipe holds now, without waiting; false once the writer has
// closed it and it is empty.
bool Drain(HANDLE pipe, std::string& into) {
  // PeekNamedPipe says how many bytes are waiting without blocking, and the loop reads at most the
  // buffer size at a time until none are left. A failed peek or read, as after the writer has
  // closed, returns false.
  char buffer[4096];
  while (true) {
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available == 0) return true;
    DWORD got = 0;
    const DWORD want = available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer);
    if (!ReadFile(pipe, buffer, want, &got, nullptr) || got == 0) return false;
    into.append(buffer, got);
  }
}

}  // namespace

// The command line names this executable, quoted, then validate --child with the check name, seed,
// steps, an optional --trace and the quoted module file: the options CommandLine::Run hands to
// RunChildCheck. The gauge name and timeout are not passed; the child takes the gauge from the
// file's stem.
Outcome RunInChild(const ChildJob& job, const std::function<void(std::string_view)>& onTrace) {
  Outcome outcome;
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = QuoteArgument(self) + L" validate --child " + Widen(job.check->name) +
                         L" --seed " + std::to_wstring(job.seed) + L" --steps " +
                         std::to_wstring(job.steps) + (job.trace ? L" --trace " : L" ") +
                         QuoteArgument(Widen(job.moduleFile));

  // Pipe handles are created inheritable so the child can take the write ends as its standard
  // output and error.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  if (!CreatePipe(&outRead, &outWrite, &inherit, 0) ||
      !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    outcome.ending = "could not be started (no pipe)";
    return outcome;
  }
  // The parent's read ends are marked non-inheritable, so only the write ends reach the child.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  // Output buffered in this process is flushed before the child starts writing.
  std::cout.flush();
  std::cerr.flush();
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  // The parent closes its copies of the write ends whether or not the start succeeded; after that,
  // only the child holds them, and the pipes break once it lets them go.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (!started) {
    CloseHandle(outRead);
    CloseHandle(errRead);
    outcome.ending = "could not be started (error " + std::to_string(GetLastError()) + ")";
    return outcome;
  }

  // One thread reads both pipes as they fill, so that neither fills up and
  // stalls the child, until the child has ended and both are empty.
  std::string records, errors;
  // The deadline is in GetTickCount64 milliseconds: a 20 second timeout puts it 20000 ms ahead.
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(job.timeoutSeconds) * 1000u;
  bool timedOut = false, recordsOpen = true, errorsOpen = true;
  while (true) {
    if (recordsOpen) {
      // Records are parsed on every pass, so step and trace lines reach onTrace while the child
      // runs.
      recordsOpen = Drain(outRead, records);
      TakeLines(records, outcome, job, onTrace);
    }
    if (errorsOpen) errorsOpen = Drain(errRead, errors);
    if (!recordsOpen && !errorsOpen) break;
    // Waiting up to 5 ms on the process also paces the loop, which otherwise only peeks.
    if (WaitForSingleObject(process.hProcess, 5) == WAIT_OBJECT_0) {
      // Ended: what is left in the pipes is all there will be.
      Drain(outRead, records);
      Drain(errRead, errors);
      break;
    }
    // On timeout the child is terminated and waited for, so its exit code can be read below.
    if (GetTickCount64() > deadline) {
      timedOut = true;
      TerminateProcess(process.hProcess, 1);
      WaitForSingleObject(process.hProcess, INFINITE);
      break;
    }
  }
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  CloseHandle(outRead);
  CloseHandle(errRead);

  // A final newline completes any record left without one, so an S or F line written just before a
  // crash still counts.
  records += '\n';
  TakeLines(records, outcome, job, onTrace);
  SplitErrors(errors, outcome);
  char text[64];
  if (timedOut) {
    outcome.ending = "did not finish within " + std::to_string(job.timeoutSeconds) + " s";
  } else if (code >= 0xC0000000u) {
    std::snprintf(text, sizeof text, "crashed (exception 0x%08lx)", static_cast<unsigned long>(code));
    outcome.ending = text;
  } else if (code != 0) {
    outcome.ending = "ended with exit status " + std::to_string(code);
  } else if (!outcome.done) {
    outcome.ending = "ended before the check finished";
  }
  return outcome;
}

#else

Outcome RunInChild(const ChildJob& job, const std::function<void(std::string_view)>& onTrace) {
  Outcome outcome;
  int records[2], errors[2];
  // O_CLOEXEC keeps these ends out of any program the child might exec; the fork itself still gets
  // all four.
  if (pipe2(records, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
    outcome.ending = "could not be started (no pipe)";
    return outcome;
  }
  // Everything buffered is flushed before fork; otherwise the child would get a copy of each
  // unflushed buffer and write it out again when std::exit flushes.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    outcome.ending = "could not be started (no fork)";
    return outcome;
  }
  if (pid == 0) {
    // The child: whatever the module or a sanitizer prints goes to the
    // error pipe, the report to the record pipe.
    close(records[0]);
    close(errors[0]);
    // Both standard error and standard output go to the error pipe, so nothing the module prints
    // can be taken for a record.
    dup2(errors[1], STDERR_FILENO);
    dup2(errors[1], STDOUT_FILENO);
    close(errors[1]);
    LineLog report(records[1]);
    RunCheckHere(job, report);
    // Done is written only once the check has returned, so a child that dies inside the check
    // never sends D.
    report.Done();
    std::exit(0);  // through the exit handlers: the leak check runs here
  }
  close(records[1]);
  close(errors[1]);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(job.timeoutSeconds);
  std::string recordText, errorText;
  bool recordsOpen = true, errorsOpen = true, timedOut = false;
  char buffer[65536];
  // Runs until both pipes reach end of file or the deadline passes; each pass polls only the pipes
  // still open.
  while (recordsOpen || errorsOpen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // When no time is left, the child gets SIGKILL, which it cannot catch, and waitpid below
    // collects it.
    if (left.count() <= 0) {
      timedOut = true;
      kill(pid, SIGKILL);
      break;
    }
    pollfd fds[2];
    nfds_t n = 0;
    if (recordsOpen) fds[n++] = {records[0], POLLIN, 0};
    if (errorsOpen) fds[n++] = {errors[0], POLLIN, 0};
    // poll waits at most the time left, capped at one second. A failed or interrupted poll just
    // starts the next pass, which checks the deadline again.
    if (poll(fds, n, static_cast<int>(std::min<int64_t>(left.count(), 1000))) < 0) continue;
    for (nfds_t i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      // End of file and a read error are treated alike: that pipe is left out of later polls. A
      // hang-up without data also shows in revents, and its read returns 0.
      if (got <= 0) {
        (fds[i].fd == records[0] ? recordsOpen : errorsOpen) = false;
        continue;
      }
      if (fds[i].fd == records[0]) {
        recordText.append(buffer, static_cast<size_t>(got));
        TakeLines(recordText, outcome, job, onTrace);
      } else if (errorText.size() < (1u << 20)) {
        errorText.append(buffer, static_cast<size_t>(got));
      }
    }
  }
  close(records[0]);
  close(errors[0]);
  int status = 0;
  // waitpid blocks until the child has ended. After a kill it returns the signalled status, which
  // the timeout branch below takes precedence over.
  waitpid(pid, &status, 0);

  recordText += '\n';
  TakeLines(recordText, outcome, job, onTrace);
  SplitErrors(errorText, outcome);
  if (timedOut) {
    outcome.ending = "did not finish within " + std::to_string(job.timeoutSeconds) + " s";
  } else if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    const char* name = strsignal(signal);
    outcome.ending = "crashed (signal " + std::to_string(signal) +
                     (name != nullptr ? std::string(", ") + name : std::string()) + ")";
  } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
    outcome.ending = "ended with exit status " + std::to_string(WEXITSTATUS(status));
  } else if (!outcome.done) {
    outcome.ending = "ended before the check finished";
  }
  return outcome;
}

#endif

}  // namespace bench::validate
