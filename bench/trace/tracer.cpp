/*
 * A host layer that turns what gauges do into trace lines and hands each to the output as soon as
 * it is made. After writes lines for key events, variable look-ups and the registering,
 * unregistering and binding of named variables, and Played writes a line for each sound a gauge
 * starts. At the end of each command, AppendChanges compares the gauges and variables with
 * baselines and writes a line for each difference. Loaded and Unloading keep one baseline per
 * loaded gauge, and Registered sets the first baseline of a variable. A command's echo waits in
 * echo_ until its first line or its changes go out.
 */
#include "bench/trace/tracer.h"

#include <algorithm>
#include <cstring>

#include "base/format.h"

namespace bench {

namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

std::string FormatVar(const NamedVar& var) {
  const int32_t value = var.Read();
  // The cast to uint32_t prints a negative external cell as its raw bits, with no minus sign.
  if (var.externalCell != nullptr) return base::Hex(static_cast<uint32_t>(value), 8);
  return std::to_string(value);
}

void Tracer::StartCommand(std::string_view echo) {
  echo_ = echo;
  echoPending_ = true;
}

void Tracer::WriteEcho() {
  // The flag is cleared first, so each echo goes out at most once.
  echoPending_ = false;
  output_(echo_);
}

void Tracer::After(const HostCall& call) {
  // A call that carries no gauge writes no line.
  if (call.gauge == nullptr) return;
  const std::string& gauge = call.gauge->name;
  switch (call.op) {
    case HostOp::kSendKeyEvent:
      Line("key " + gauge + " " + base::Hex(call.value) + " " +
                       std::to_string(call.number));
      break;
    case HostOp::kLookUpVar:
      if (call.variable != nullptr) {
        Line("lookup " + gauge + " " + std::to_string(call.variable->token));
      }
      break;
    case HostOp::kRegisterNamedVar:
      // A register line needs both a name and an address, while an unregister line needs only the
      // name.
      if (call.nameText && call.address != nullptr) {
        Line("register " + gauge + " " + std::string(*call.nameText));
      }
      break;
    case HostOp::kUnregisterNamedVar:
      if (call.nameText) Line("unregister " + gauge + " " + std::string(*call.nameText));
      break;
    case HostOp::kBindNamedVar:
      if (call.nameText && call.variable != nullptr) {
        Line("bind " + gauge + " " + std::string(*call.nameText) +
                         (call.found ? " found" : " missing"));
      }
      break;
    default:
      break;
  }
}

void Tracer::Played(Gauge& gauge, uint32_t bytes) {
  Line("play " + gauge.name + " " + std::to_string(bytes));
}

void Tracer::Loaded(Gauge& gauge) {
  // Baselines start at each load: loading prints nothing, and every element
  // prints its value again at its first evaluation.
  Baseline& b = baselines_[&gauge];
  // Hidden flags start from the state at load, so the next AppendChanges writes show and hide only
  // for elements that changed since the load.
  b.hidden.resize(gauge.elements.size());
  for (size_t i = 0; i < gauge.elements.size(); ++i) b.hidden[i] = gauge.hidden(i);
  b.printed.assign(gauge.elements.size(), ElementValue{});
}

// A gauge loaded again gets a fresh baseline from Loaded.
void Tracer::Unloading(Gauge& gauge) { baselines_.erase(&gauge); }

// A name already in varBaselines_ keeps its old value, so a variable registered again under that
// name shows its change at the next AppendChanges.
void Tracer::Registered(const NamedVar& var) {
  // A new variable's baseline is its value at registration.
  if (!varBaselines_.contains(var.name)) varBaselines_[var.name] = var.Read();
}

void Tracer::AppendChanges() {
  // A command that reaches its changes prints its echo even when nothing changed.
  if (echoPending_) WriteEcho();
  // Shown and hidden elements, by gauge in load order, then element.
  for (const auto& gauge : host_.gauges()) {
    // Relies on Loaded having sized a baseline for each gauge the host lists.
    Baseline& b = baselines_[gauge.get()];
    for (size_t i = 0; i < gauge->elements.size(); ++i) {
      const bool hidden = gauge->hidden(i);
      if (hidden != b.hidden[i]) {
        Line((hidden ? "hide " : "show ") + gauge->name + " " + std::to_string(i));
        b.hidden[i] = hidden;
      }
    }
  }
  // Named variables, by name byte by byte.
  std::vector<const NamedVar*> vars;
  for (const auto& var : host_.vars()) vars.push_back(var.get());
  // Sorting makes the line order independent of the order the host keeps its variables in.
  std::sort(vars.begin(), vars.end(),
            [](const NamedVar* a, const NamedVar* b) { return a->name < b->name; });
  std::unordered_map<std::string, int32_t> current;
  for (const NamedVar* var : vars) {
    const int32_t value = var->Read();
    auto it = varBaselines_.find(var->name);
    // A variable with no baseline yet prints nothing now; its value becomes the baseline for the
    // next command.
    if (it != varBaselines_.end() && it->second != value) {
      Line("var " + var->name + " " + FormatVar(*var));
    }
    current[var->name] = value;
  }
  // Replacing the map drops the names that are gone, so a name that comes back starts again from
  // its value at registration.
  varBaselines_ = std::move(current);
  // Element values, by gauge in load order, then element, x before y.
  for (const auto& gauge : host_.gauges()) {
    Baseline& b = baselines_[gauge.get()];
    for (size_t i = 0; i < gauge->elements.size(); ++i) {
      const ElementValue& now = gauge->values[i];
      // An element that was not evaluated prints nothing and keeps its last printed value.
      if (!now.evaluated) continue;
      ElementValue& printed = b.printed[i];
      const bool moving = gauge->elements[i]->kind == kMovingElement;
      const std::string prefix = "value " + gauge->name + " " + std::to_string(i) + " ";
      for (int axis = 0; axis < (moving ? 2 : 1); ++axis) {
        // The first evaluation prints every axis; after that, a moving element whose y alone
        // changed writes only a "y" line.
        if (printed.evaluated && SameBits(printed.value[axis], now.value[axis])) continue;
        Line(prefix + (moving ? (axis == 0 ? "x " : "y ") : "") +
                         base::Real(now.value[axis]));
      }
      printed = now;
    }
  }
}

}  // namespace bench
