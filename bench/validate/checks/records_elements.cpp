// The element tree: every element's record as the host reads it.
#include "bench/validate/checks/helpers.h"

#include <cmath>
#include <set>

#include "base/format.h"

namespace bench::validate {

namespace {

// Checks each element record in tree order and reports every fault rather than stopping at the
// first. The exception is a duplicate, which skips the rest of that element's checks.
void Run(CheckLog& report, Opened& m) {

  // Keyed by address, so the same record reached twice in the tree is caught even when it is not
  // compared by content.
  std::set<const ElementHeader*> seen;
  for (size_t i = 0; i < m.elements.size(); ++i) {
    ElementHeader& element = *m.elements[i];
    const std::string what = DescribeElement(element, i);
    if (!seen.insert(&element).second) {
      report.Fail(what + " appears twice in the element tree");
      continue;
    }
    // The size depends on the kind, so the whole kind-specific record must lie in writable data,
    // not just its header.
    if (!m.reader.HoldsWritable(&element, ElementRecordSize(element.kind))) {
      report.Fail(what + " does not lie in the module's writable data, where the host and "
                         "the gauge write its fields");
    }
    if (element.gauge != m.header) {
      report.Fail(what + " names " + base::Address(element.gauge) +
                  " as its gauge header, not the gauge's header");
    }
    // Only the root, at index 0, may have a child list.
    if (i > 0 && element.children != nullptr) {
      report.Fail(what + " has a child list of its own; the host draws only the root's children");
    }
    if (!AllZero(element.reserved16) || element.reserved36 != 0 || !AllZero(element.reserved52)) {
      report.Fail(what + ": the reserved fields of its header are not 0");
    }
    switch (element.kind) {
      case kStaticElement: {
        auto& face = reinterpret_cast<StaticElement&>(element);
        // Only the root's image-record field is checked. The host fills that field at install, and
        // this check reads the records before install.
        if (i == 0 && face.imageRecord != nullptr) {
          report.Fail(what + ": the image-record field holds " + base::Address(face.imageRecord) +
                      " before install; the host fills it");
        }
        if (!AllZero(face.reserved64)) report.Fail(what + ": its reserved fields are not 0");
        break;
      }
      case kIconElement: {
        auto& icon = reinterpret_cast<IconElement&>(element);
        if (icon.imageCount < 1) {
          report.Fail(what + " has an image count of " + std::to_string(icon.imageCount) +
                      "; an icon shows at least one bitmap");
        }
        if (!AllZero(icon.reserved92) || !AllZero(icon.reserved116)) {
          report.Fail(what + ": its reserved fields are not 0");
        }
        break;
      }
      case kNeedleElement: {
        auto& needle = reinterpret_cast<NeedleElement&>(element);
        if (!AllZero(needle.reserved92) || !AllZero(needle.reserved120)) {
          report.Fail(what + ": its reserved fields are not 0");
        }
        break;
      }
      case kMovingElement: {
        auto& moving = reinterpret_cast<MovingElement&>(element);
        // A small local table lets both axes share one range test and one message.
        const struct {
          const char* axis;
          double minimum, maximum;
        } axes[] = {{"x", moving.xMinimum, moving.xMaximum},
                    {"y", moving.yMinimum, moving.yMaximum}};
        for (const auto& axis : axes) {
          // NaN fails isfinite, so a range with a NaN end is reported. Equal ends pass: x from 0
          // to 0 is allowed, while y from 5 to 1 fails.
          if (!std::isfinite(axis.minimum) || !std::isfinite(axis.maximum) ||
              axis.minimum > axis.maximum) {
            report.Fail(what + ": its " + axis.axis + " range runs from " +
                        base::Real(axis.minimum) + " to " + base::Real(axis.maximum) +
                        ", not from a finite minimum up to a finite maximum");
          }
        }
        if (moving.reserved108 != 0 || !AllZero(moving.reserved160)) {
          report.Fail(what + ": its reserved fields are not 0");
        }
        break;
      }
      // Other kinds get only the header checks above and the source checks below.
      default:
        break;
    }
    for (const ElementSource& source : SourcesOf(element)) {
      const ModuleVar& var = *source.variable;
      if (var.pointer != nullptr) {
        report.Fail(what + ": its " + source.name + " already points at " + base::Address(var.pointer) +
                    "; a source is never bound");
      }
      if (var.reserved8 != 0 || !AllZero(var.reserved20)) {
        report.Fail(what + ": the reserved fields of its " + source.name + " are not 0");
      }
      // A null callback is allowed; only a callback that is set must point into the module's code.
      if (*source.callback != nullptr &&
          !m.reader.HoldsCode(reinterpret_cast<const void*>(*source.callback))) {
        report.Fail(what + ": the callback of its " + source.name + " (" +
                    base::Address(reinterpret_cast<const void*>(*source.callback)) +
                    ") is not in the module's code");
      }
    }
  }
}

const CheckRegistration registration{{"records.elements", kLevelLoad,
       "the element tree: the root's child list ended by a null entry inside the module, "
       "known element kinds whose whole records lie in the module's data, every element "
       "naming the gauge header, no grandchildren, callbacks in the code, unbound sources, "
       "image counts of at least 1, sane moving ranges, reserved fields 0, the root's image "
       "record empty before install",
       &OnRecords<ModuleReader::Depth::kTree, Run>, 30}};

}  // namespace

}  // namespace bench::validate
