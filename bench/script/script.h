// Bench scripts: one command a line, read whole before anything runs.
//
// The commands of bench scripts are built in; a plug-in (an aircraft, say)
// adds commands of its own as ScriptCommand objects, which the runner
// parses and runs like the others without knowing what they do.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace bench {

// A word of a script line: as written, and (for a string) its text.
struct Word {
  std::string raw;   // as written, quotes and escapes kept
  std::string text;  // a string's characters; a bare word's own text
  bool quoted = false;
};

enum class Op {
  kPanel, kLoad, kInstall, kInit, kUpdate, kFrame, kClick, kArea, kKill, kUnload,
  kToken, kExtvar, kPoke, kWindow, kRegistry, kSoundfile,
  kExpect, kExpectNo, kCheckHidden, kCheckShown, kCheckVar,
  kPlugIn,  // a command a plug-in added
};

class ScriptCommand;

struct Command {
  int line = 0;
  Op op = Op::kFrame;
  std::string echo;                 // "> " and the words joined by single spaces
  std::vector<std::string> gauges;  // the gauge(s) named
  int32_t numbers[2] = {0, 0};      // frame N; click X Y; area N; token T; poke V; check I; check var V
  double real = 0.0;                // token V
  std::string name;                 // extvar, poke, registry, soundfile, check var
  std::string text;                 // registry TEXT, soundfile PATH, check var V, expect LINE
  bool flag = false;                // window on; registry NAME - (delete)
  const ScriptCommand* plugIn = nullptr;  // kPlugIn: the command that runs it
  std::vector<Word> words;                // kPlugIn: its words, the verb first

  bool IsCheck() const {
    return op == Op::kExpect || op == Op::kExpectNo || op == Op::kCheckHidden ||
           op == Op::kCheckShown || op == Op::kCheckVar;
  }
};

// A script that cannot be run, and the line that says why.
class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& what) : std::runtime_error(what), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

class BenchContext;

// A command that a plug-in adds to bench scripts. It is read with the rest
// of the script, so that a bad line stops the run before anything runs, and
// run in its turn; its trace is the echo line and whatever the host's
// layers print while it runs, followed by the changes of state.
class ScriptCommand {
 public:
  virtual ~ScriptCommand() = default;
  // The command's first word; never one of the built-in commands.
  virtual std::string_view verb() const = 0;
  // Checks the command's words (the verb first) as the script is read;
  // throws ScriptError naming the line for a bad one.
  virtual void Check(const std::vector<Word>& words, int line) const = 0;
  // Runs it; throws std::runtime_error, which stops the run at its line,
  // for an error that depends on the state of the run.
  virtual void Run(const Command& command, BenchContext& bench) const = 0;
};
using ScriptCommands = std::vector<const ScriptCommand*>;

// Splits one line into words; `#` outside a string starts a comment.
std::vector<Word> SplitWords(std::string_view line, int lineNumber);

// Reads a whole script; throws ScriptError at the first bad line. `plugIns`
// are the commands that plug-ins added.
std::vector<Command> ParseScript(std::string_view text, const ScriptCommands& plugIns = {});

// The files a script's `soundfile` lines copy, as written (relative to the
// script's folder, $HOSTDIR not expanded), in their order: the files a run
// reads besides the script. A line that cannot be read is left for the
// runner to report; the sound files of the other lines are still found.
std::vector<std::string> SoundFiles(std::string_view text);

// Whether `verb` is a built-in command.
bool IsBuiltInCommand(std::string_view verb);

// The number forms of scripts, shared with the command line.
bool ParseInt32(std::string_view word, int32_t& out);
// A 32-bit cell's value: any integer from -2^31 to 2^32 - 1, its bits.
bool ParseCell32(std::string_view word, uint32_t& out);
bool ParseReal(std::string_view word, double& out);

// Gauge names the bench knows.
bool IsGaugeName(std::string_view name);

}  // namespace bench
