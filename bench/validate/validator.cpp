/*
 * Picks the checks a run asks for, finds and screens each module file, then runs every picked
 * check on every module in its own child process. It prints one line per result and a total per
 * module. One seed is chosen for the whole run and printed with every failure and total, so a run
 * can be repeated with --seed. A child's ending, its last step and the key line of a sanitizer
 * report are folded into the failure text. A run started with --child lands in RunChildCheck,
 * which reports on standard output.
 */
#include "bench/validate/validator.h"

#include <algorithm>
#include <iomanip>
#include <random>
#include <sstream>

#include "bench/module/module_file.h"
#include "bench/module/module_library.h"
#include "bench/validate/check.h"
#include "bench/validate/child.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace bench::validate {

namespace {

// A check is picked by its name or by its group, the part before the dot.
bool Picked(const Check& check, const Options& options) {
  // Checks above the chosen level are never picked, even when named with --only.
  if (check.level > options.level) return false;
  if (options.only.empty()) return true;
  const std::string_view name = check.name;
  for (const std::string& wanted : options.only) {
    // A wanted word matches the whole name or the group before a dot: "stress" picks
    // stress.lifecycle, but "stre" picks nothing, because the next character must be a dot.
    if (name == wanted || (name.starts_with(wanted) && name.size() > wanted.size() &&
                           name[wanted.size()] == '.')) {
      return true;
    }
  }
  return false;
}

// The line of a sanitizer's report that says what it found.
std::string SanitizerFinding(const std::vector<std::string>& errors) {
  // Three passes go from most to least specific: a line with "runtime error:", then a line
  // starting "SUMMARY: " with that prefix cut off, then any line with "ERROR: ". In each pass the
  // first match wins.
  for (const std::string& line : errors) {
    if (line.find("runtime error:") != std::string::npos) return line;
  }
  for (const std::string& line : errors) {
    if (line.rfind("SUMMARY: ", 0) == 0) return line.substr(9);
  }
  for (const std::string& line : errors) {
    if (line.find("ERROR: ") != std::string::npos) return line;
  }
  return {};
}

std::string Pad(const std::string& text, size_t width) {
  // Pads to the width, or adds one space when the text already fills it, so columns never touch:
  // Pad("ab", 4) is "ab  ".
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

}  // namespace

std::filesystem::path ResolveModule(const std::string& word,
                                    const std::filesystem::path& modulesDir) {
  const std::filesystem::path path(word);
  // A word with a slash, a backslash or an extension is used as a path as it stands, and so is an
  // existing file. Any other word is a gauge name, turned into a file name in the modules folder.
  const bool looksLikePath = word.find('/') != std::string::npos ||
                             word.find('\\') != std::string::npos || path.has_extension();
  if (looksLikePath || std::filesystem::is_regular_file(path)) return path;
  return modulesDir / ModuleLibrary::FileName(word);
}

void ListChecks(std::ostream& out) {
  for (const Check& check : Checks()) {
    out << check.name << " (level " << static_cast<int>(check.level) << "): " << check.description
        << "\n";
  }
}

int RunChildCheck(const std::string& checkName, const std::string& moduleFile, uint64_t seed,
                  int steps, bool trace) {
  const Check* check = FindCheck(checkName);
  if (check == nullptr) return kUsageError;
#if defined(_WIN32)
  // Standard output carries the records, so it is put in binary mode to keep the C runtime from
  // writing each newline as CR LF.
  _setmode(1, _O_BINARY);
#endif
  // The gauge name is the module file's stem; the timeout field is not read on this side.
  ChildJob job{check, moduleFile, std::filesystem::path(moduleFile).stem().string(), seed, steps,
               trace, 0};
  // Descriptor 1 is standard output, which RunInChild reads as the record pipe.
  LineLog report(1);
  RunCheckHere(job, report);
  report.Done();
  return 0;
}

int Validate(const Options& options, std::ostream& out, std::ostream& err) {
  std::vector<const Check*> checks;
  for (const Check& check : Checks()) {
    if (Picked(check, options)) checks.push_back(&check);
  }
  // Each --only word is tried alone, with the other options at their defaults; a word that picks
  // no check at all ends the run with a usage error.
  for (const std::string& wanted : options.only) {
    Options one;
    one.only = {wanted};
    if (std::none_of(Checks().begin(), Checks().end(),
                     [&](const Check& c) { return Picked(c, one); })) {
      err << "gaugebench validate: there is no check " << wanted
          << " (see gaugebench validate --list)\n";
      return kUsageError;
    }
  }
  if (checks.empty()) {
    err << "gaugebench validate: no check is picked at level " << options.level << "\n";
    return kUsageError;
  }

  // One seed for the whole run; every check takes its randomness from it.
  const uint64_t seed = options.seed ? *options.seed : std::random_device()() * 4294967296ull +
                                                           std::random_device()();
  std::vector<std::pair<std::string, std::filesystem::path>> modules;
  for (const std::string& word : options.modules) {
    const std::filesystem::path file = ResolveModule(word, options.modulesDir);
    std::error_code missing;
    // The error_code overload keeps an unreadable path from throwing; such a path counts as
    // missing.
    if (!std::filesystem::exists(file, missing)) {
      err << "gaugebench validate: no module file " << file.string();
      if (file.string() != word) err << " (for " << word << ")";
      err << "\n";
      return kUsageError;
    }
    // A file that is no module at all is said to be one, not checked 13 times over.
    const std::string problem = ModuleFileProblem(file);
    if (!problem.empty()) {
      err << "gaugebench validate: " << file.string() << " is not a gauge module this bench can load: "
          << problem << "\n";
      return kUsageError;
    }
    modules.emplace_back(file.stem().string(), file);
  }

  // Column widths come from the longest check name and gauge name; Pad adds one more space to
  // each.
  size_t nameWidth = 0, gaugeWidth = 0;
  for (const Check* check : checks) nameWidth = std::max(nameWidth, std::string(check->name).size());
  for (const auto& module : modules) gaugeWidth = std::max(gaugeWidth, module.first.size());

  int status = kAllPassed;
  for (const auto& [gauge, file] : modules) {
    int passed = 0, failed = 0, skipped = 0;
    for (const Check* check : checks) {
      ChildJob job{check, file.string(), gauge, seed, options.steps, options.trace,
                   options.timeoutSeconds};
      if (options.trace) out << "trace of " << check->name << " on " << gauge << ":\n";
      // Trace lines are printed as they arrive, before the check's result line.
      Outcome outcome = RunInChild(job, [&](std::string_view line) { out << line << "\n"; });

      const std::string head = Pad(check->name, nameWidth + 1) + Pad(gauge, gaugeWidth + 1);
      std::vector<std::string> faults = outcome.failures;
      // A non-empty ending is one more fault after those the check reported, for example "the
      // check's process did not finish within 1 s at step 3: the hang"; the step is added only
      // when no D record came.
      if (!outcome.ending.empty()) {
        std::string what = "the check's process " + outcome.ending;
        if (!outcome.done && !outcome.lastStep.empty()) what += " at " + outcome.lastStep;
        const std::string finding = SanitizerFinding(outcome.errors);
        if (!finding.empty()) what += ": " + finding;
        faults.push_back(what);
      }
      if (!faults.empty()) {
        ++failed;
        status = kSomeFailed;
        // The first fault shares the result line, and the rest follow indented.
        out << head << "FAIL (seed " << seed << "): " << faults[0] << "\n";
        for (size_t i = 1; i < faults.size(); ++i) out << "    also: " << faults[i] << "\n";
        // What a crashed or sanitized child printed, for the whole story.
        if (!outcome.ending.empty()) {
          for (const std::string& line : outcome.errors) out << "    | " << line << "\n";
        }
      } else if (!outcome.skip.empty()) {
        ++skipped;
        if (!options.onlyFailed) out << head << "SKIP: " << outcome.skip << "\n";
      } else {
        ++passed;
        if (!options.onlyFailed) out << head << "PASS\n";
      }
      out.flush();
    }
    out << gauge << ": " << passed << " passed, " << failed << " failed, " << skipped
        << " skipped (seed " << seed << ")\n";
  }
  return status;
}

}  // namespace bench::validate
