// The gauge header: its version, name, routines and element-list cell.
#include "bench/validate/checks/helpers.h"

#include "base/format.h"
#include "bench/module/acceptance.h"

namespace bench::validate {

namespace {

// Checks the gauge header's fields, reporting each fault and going on to the next.
void Run(CheckLog& report, Opened& m) {
  const GaugeHeader& header = *m.header;

  if (!m.reader.HoldsWritable(m.header, sizeof(GaugeHeader))) {
    report.Fail("the gauge header does not lie in the module's writable data");
  }
  if (std::optional<std::string> fault = HeaderVersionFault(header)) report.Fail(*fault);
  // Name gives nothing when the string is not a zero-terminated string of at most 255 characters
  // inside the module.
  const std::optional<std::string_view> name = m.reader.Name(header.name);
  if (!name) {
    report.Fail("the gauge's name (" + base::Address(header.name) +
                ") is not a zero-terminated string of at most 255 characters in the module");
  } else if (name->empty()) {
    report.Fail("the gauge's name is empty");
  } else {
    for (size_t i = 0; i < name->size(); ++i) {
      const auto c = static_cast<unsigned char>((*name)[i]);
      // Only the first bad byte is reported. For example, a tab (0x09) at index 3 gives a single
      // failure.
      if (c < 0x20 || c > 0x7e) {
        report.Fail("the gauge's name holds the byte " + base::Hex(c) + " at " + std::to_string(i) +
                    ", which is not printable ASCII");
        break;
      }
    }
  }

  // Gives one failure for each faulty routine.
  for (const std::string& fault : HeaderRoutineFaults(m.reader, header)) report.Fail(fault);
  if (header.reserved40 != 0 || !AllZero(header.reserved48)) {
    report.Fail("the gauge header's reserved fields are not 0");
  }
  // Zero is rejected as well as negative sizes.
  if (header.defaultSize <= 0) {
    report.Fail("the gauge header's default size is " + std::to_string(header.defaultSize) +
                ", not a positive number");
  }

  // The element-list cell and the root it names.
  const ModuleRecords records = m.reader.Open(*m.library, ModuleReader::Depth::kRoot);
  if (!records.error.empty()) {
    report.Fail(records.error);
  } else if (records.root->header.kind != kStaticElement) {
    report.Fail("the root element is of kind " + std::to_string(records.root->header.kind) +
                ", not a StaticElement (0)");
  }
}

const CheckRegistration registration{{"records.header", kLevelLoad,
       "the gauge header: version 610, a zero-terminated ASCII name, an element-list cell "
       "naming a static root element, the seven routines in the module's code, reserved "
       "fields 0",
       &OnRecords<ModuleReader::Depth::kHeader, Run>, 20}};

}  // namespace

}  // namespace bench::validate
