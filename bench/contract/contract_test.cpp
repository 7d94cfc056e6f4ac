// The contract checker on its own: the copy of the records that lets only
// what the record contract allows change, and the rules on each call.
#include "bench/contract/contract.h"

#include <gtest/gtest.h>

namespace bench {
namespace {

const std::filesystem::path kModules = GAUGE_MODULE_DIR;

TEST(Snapshot, LetsImageHiddenChangeAndNamesAnyOtherField) {
  IconElement icon{};
  icon.header.kind = kIconElement;
  icon.header.imageFlags = 0x40000006;
  Snapshot snapshot;
  snapshot.AddRecord(&icon, kIconElementLayout,
                     WriterSet{}.With(FieldWriter::kGauge).With(FieldWriter::kHostAndCallback),
                     "the icon");
  icon.header.imageFlags &= ~ImageHidden;
  icon.source.value = 12.5;  // refreshed by the host, overwritten by a callback
  EXPECT_FALSE(snapshot.FirstChange());
  icon.header.imageFlags |= 1;
  EXPECT_EQ(snapshot.FirstChange(),
            "the field imageFlags of the icon from 0x40000006 to 0x7 (only bit 30, ImageHidden, "
            "may change)");
  icon.header.imageFlags = 0x40000006;
  icon.source.pointer = &icon;  // a source is never bound
  EXPECT_EQ(snapshot.FirstChange().value_or("").substr(0, 36), "the field source.pointer of the icon");
  icon.source.pointer = nullptr;
  icon.imageCount = -3;
  EXPECT_EQ(snapshot.FirstChange(), "the field imageCount of the icon from 0 to -3");
}

// Faults that the checker reports, as every layer hears them.
struct Faults : HostLayer {
  void Fault(Gauge&, const std::string& what) override { seen.push_back(what); }
  std::vector<std::string> seen;
};

TEST(ContractChecker, HoldsEachCallToTheRoutineThatMakesIt) {
  Host host;
  ContractChecker contract(host);
  Faults faults;
  host.AddLayer(contract);
  host.AddLayer(faults);
  Gauge& levelset = host.Load("levelset", kModules / ModuleLibrary::FileName("levelset"));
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
  Gauge& again = host.Load("levelset", kModules / ModuleLibrary::FileName("levelset"));
  host.Install(again, 0);
  host.Initialize(again);
  host.Update(again);
  EXPECT_TRUE(faults.seen.empty()) << faults.seen.front();
  EXPECT_EQ(contract.Of("levelset")->boundNames, std::vector<std::string>{"Alt_Sel"});  // learned

  // Calls as a broken gauge would make them.
  ModuleVar outside{};
  const struct {
    HostOp op;
    Routine routine;
    ModuleVar* variable;
    bool goesOn;
    const char* says;
  } cases[] = {
      {HostOp::kSendKeyEvent, Routine::kDraw, nullptr, true,
       "draw called SendKeyEvent, which it may not: key events are sent only from updates and "
       "click handlers"},
      {HostOp::kLookUpVar, Routine::kUpdate, &outside, false,
       "LookUpVar was given a ModuleVar at"},
      {HostOp::kElementListUpdate, Routine::kCallback, nullptr, true,
       "an element callback called ElementListUpdate, which it may not: only update evaluates"},
  };
  for (const auto& c : cases) {
    faults.seen.clear();
    HostCall call(c.op);
    call.gauge = &again;
    call.routine = c.routine;
    call.variable = c.variable;
    EXPECT_EQ(contract.Before(call), c.goesOn) << c.says;
    ASSERT_FALSE(faults.seen.empty()) << c.says;
    EXPECT_EQ(faults.seen.front().substr(0, std::string(c.says).size()), c.says);
  }
}

}  // namespace
}  // namespace bench
