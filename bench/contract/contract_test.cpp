// The contract checker on its own: the copy of the records that lets only
// what the record contract allows change, and the rules on each call.
#include "bench/contract/contract.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bench/host/permissions.h"

namespace bench {
namespace {

const std::filesystem::path kModules = GAUGE_MODULE_DIR;

TEST(RecordCopy, LetsImageHiddenChangeAndNamesAnyOtherField) {
  IconElement icon{};
  icon.header.kind = kIconElement;
  icon.header.imageFlags = 0x40000006;
  RecordCopy copy;
  copy.AddRecord(&icon, kIconElementLayout,
                     WriterSet{}.With(FieldWriter::kGauge).With(FieldWriter::kHostAndCallback),
                     "the icon");
  icon.header.imageFlags &= ~ImageHidden;
  icon.source.value = 12.5;  // refreshed by the host, overwritten by a callback
  EXPECT_FALSE(copy.FirstChange());
  icon.header.imageFlags |= 1;
  EXPECT_EQ(copy.FirstChange(),
            "the field imageFlags of the icon from 0x40000006 to 0x7 (only bit 30, ImageHidden, "
            "may change)");
  icon.header.imageFlags = 0x40000006;
  icon.source.pointer = &icon;  // a source is never bound
  EXPECT_EQ(copy.FirstChange().value_or("").substr(0, 36), "the field source.pointer of the icon");
  icon.source.pointer = nullptr;
  icon.imageCount = -3;
  EXPECT_EQ(copy.FirstChange(), "the field imageCount of the icon from 0 to -3");
}

// Faults that the checker reports, as every layer hears them.
struct Faults : HostLayer {
  void Fault(Gauge&, const std::string& what) override { seen.push_back(what); }
  std::vector<std::string> seen;
};

// A host with the checker, and the faults as every layer hears them.
struct Checked {
  Checked() {
    host.AddLayer(contract);
    host.AddLayer(faults);
  }
  Gauge& Load(const std::string& name) { return host.Load(name, kModules / ModuleLibrary::FileName(name)); }

  Host host;
  ContractChecker contract{host};
  Faults faults;
};

TEST(ContractChecker, HoldsEachCallToTheRoutineThatMakesIt) {
  Checked checked;
  Host& host = checked.host;
  ContractChecker& contract = checked.contract;
  Faults& faults = checked.faults;
  Gauge& levelset = checked.Load("levelset");
  host.Install(levelset, 7);
  host.Initialize(levelset);
  for (int i = 0; i < 3; ++i) {
    host.Update(levelset);
    host.Generate(levelset, 0xffffffffu);
    host.Draw(levelset);
    host.CallArea(levelset, 1);
  }
  host.Kill(levelset);
  EXPECT_TRUE(faults.seen.empty()) << faults.seen.front();
  ASSERT_NE(contract.Of("levelset"), nullptr);
  EXPECT_EQ(contract.Of("levelset")->boundNames, std::vector<std::string>{"Alt_Sel"});

  // Unloaded and loaded again: the new load is compared with itself, never
  // with records of the module that went.
  host.Unload(levelset);
  EXPECT_FALSE(contract.Of("levelset")->loaded);
  Gauge& again = checked.Load("levelset");
  host.Install(again, 0);
  host.Initialize(again);
  host.Update(again);
  EXPECT_TRUE(faults.seen.empty()) << faults.seen.front();
  EXPECT_EQ(contract.Of("levelset")->boundNames, std::vector<std::string>{"Alt_Sel"});  // learned

  // A call with arguments that are not the module's own goes no further.
  ModuleVar outside{};
  HostCall call(HostOp::kLookUpVar);
  call.gauge = &again;
  call.routine = Routine::kUpdate;
  call.variable = &outside;
  faults.seen.clear();
  EXPECT_FALSE(contract.Before(call));
  ASSERT_FALSE(faults.seen.empty());
  EXPECT_EQ(faults.seen.front().substr(0, 34), "LookUpVar was given a ModuleVar at");
}

// Which operation each routine may call, every cell: a broken gauge's call
// from each place in its code, as the checker hears it before the host does.
TEST(ContractChecker, HoldsEveryOperationToTheRoutinesThatMayCallIt) {
  // Columns: the module outside any routine, module init, module deinit,
  // query, install, initialize, update, generate, draw, kill, a click
  // area's handler, an element callback. x: may call.
  const struct {
    HostOp op;
    const char* may;
  } rows[] = {
      //                                 -  mi md q  in it up ge dr ki ha ca
      {HostOp::kElementListQuery,      "   .  .  .  x  .  .  .  .  .  .  .  ."},
      {HostOp::kElementListInstall,    "   .  .  .  .  x  .  .  .  .  .  .  ."},
      {HostOp::kElementListInitialize, "   .  .  .  .  .  x  .  .  .  .  .  ."},
      {HostOp::kElementListUpdate,     "   .  .  .  .  .  .  x  .  .  .  .  ."},
      {HostOp::kElementListGenerate,   "   .  .  .  .  .  .  .  x  .  .  .  ."},
      {HostOp::kElementListDraw,       "   .  .  .  .  .  .  .  .  x  .  .  ."},
      {HostOp::kElementListKill,       "   .  .  .  .  .  .  .  .  .  x  .  ."},
      {HostOp::kMouseListInstall,      "   .  .  .  .  x  .  .  .  .  .  .  ."},
      {HostOp::kMouseListRegister,     "   .  .  .  .  x  .  .  .  .  .  .  ."},
      {HostOp::kMouseListUnregister,   "   .  .  .  .  .  .  .  .  .  x  .  ."},
      {HostOp::kSendKeyEvent,          "   .  .  .  .  .  .  x  .  .  .  x  ."},
      {HostOp::kRegisterNamedVar,      "   .  .  .  .  x  .  .  .  .  .  .  ."},
      {HostOp::kBindNamedVar,          "   .  .  .  .  .  x  .  .  .  .  .  ."},
      {HostOp::kLookUpVar,             "   .  .  .  .  .  x  x  .  .  .  x  x"},
      {HostOp::kUnregisterNamedVar,    "   .  .  .  .  .  .  .  .  .  x  .  ."},
  };
  ASSERT_EQ(std::size(rows), kHostOpCount);

  Checked checked;
  Gauge& levelset = checked.Load("levelset");
  checked.host.Install(levelset, 0);
  checked.host.Initialize(levelset);
  std::vector<std::string>& faults = checked.faults.seen;
  ASSERT_TRUE(faults.empty()) << faults.front();

  for (const auto& row : rows) {
    std::string cells(row.may);
    std::erase(cells, ' ');
    ASSERT_EQ(cells.size(), kRoutineCount) << OperationName(row.op);
    for (size_t r = 0; r < kRoutineCount; ++r) {
      const auto routine = static_cast<Routine>(r);
      const std::string where = std::string(RoutineName(routine)) + " calling " + OperationName(row.op);
      // The arguments are empty: only what is said of the place counts.
      faults.clear();
      HostCall call(row.op);
      call.gauge = &levelset;
      call.routine = routine;
      checked.contract.Before(call);
      std::vector<std::string> placed;
      for (const std::string& fault : faults) {
        if (fault.find(", which it may not: ") != std::string::npos) placed.push_back(fault);
      }
      if (cells[r] == 'x') {
        EXPECT_TRUE(placed.empty()) << where << ": " << placed.front();
        EXPECT_EQ(Forbidden(routine, row.op), nullptr) << where;
      } else {
        ASSERT_EQ(placed.size(), 1u) << where;
        const char* why = Forbidden(routine, row.op);
        ASSERT_NE(why, nullptr) << where;
        EXPECT_EQ(placed.front(), std::string(RoutineName(routine)) + " called " +
                                      OperationName(row.op) + ", which it may not: " + why);
      }
    }
  }
}

}  // namespace
}  // namespace bench
