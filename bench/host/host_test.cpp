// The host's part of the module lifecycle, against a real gauge module.
#include "bench/host/host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bench {
namespace {

const std::filesystem::path kModules = GAUGE_MODULE_DIR;

class Recorder : public HostLayer {
 public:
  std::vector<std::string> calls;
  std::vector<std::string> faults;
  bool Before(HostCall& call) override {
    calls.push_back(OperationName(call.op));
    return true;
  }
  void Fault(Gauge&, const std::string& what) override { faults.push_back(what); }
};

TEST(HostLifecycle, GenericRoutinesCallTheHostInOrder) {
  Recorder recorder;
  Host host;
  host.AddLayer(recorder);
  Gauge& gauge = host.Load("levelset", kModules / ModuleLibrary::FileName("levelset"));
  EXPECT_EQ(gauge.hostSlot->address, &host.table());
  EXPECT_EQ(gauge.root->imageRecord, nullptr);  // nothing filled before install
  ASSERT_EQ(gauge.elements.size(), 6u);

  host.Install(gauge, 0x89abcdef);
  EXPECT_EQ(gauge.installValue, 0x89abcdefu);  // passed on unchanged
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"ElementListInstall", "MouseListInstall",
                                                      "MouseListRegister"}));
  EXPECT_EQ(gauge.root->imageRecord, &gauge.imageRecord);
  EXPECT_TRUE(gauge.mouseRegistered);
  EXPECT_EQ(gauge.areas.size(), 10u);

  recorder.calls.clear();
  host.Initialize(gauge);
  host.Update(gauge);
  host.Generate(gauge, 0xfffffffe);
  EXPECT_EQ(gauge.generateValue, 0xfffffffeu);
  host.Draw(gauge);
  EXPECT_EQ(host.Query(gauge), 0u);
  host.Kill(gauge);
  EXPECT_EQ(recorder.calls,
            (std::vector<std::string>{"BindNamedVar", "ElementListInitialize", "ElementListUpdate",
                                      "ElementListGenerate", "ElementListDraw", "ElementListQuery",
                                      "ElementListKill", "MouseListUnregister"}));
  EXPECT_FALSE(gauge.mouseRegistered);
  EXPECT_TRUE(recorder.faults.empty());
}

TEST(HostLifecycle, UnloadThenLoadStartsFromFreshStaticState) {
  Host host;
  auto file = kModules / ModuleLibrary::FileName("levelset");
  Gauge* gauge = &host.Load("levelset", file);
  host.Install(*gauge, 0);
  host.Initialize(*gauge);
  host.CallArea(*gauge, 1);  // wheel 1 up
  host.Update(*gauge);
  EXPECT_EQ(gauge->values[1].value[1], 1.0);
  host.Kill(*gauge);
  host.Unload(*gauge);

  gauge = &host.Load("levelset", file);
  host.Install(*gauge, 0);
  host.Initialize(*gauge);
  host.Update(*gauge);
  EXPECT_EQ(gauge->values[1].value[1], 0.0);
}

TEST(HostNamedVars, UnregisterClearsBoundPointersAndBindsOfUnknownNamesStayEmpty) {
  Host host;
  Gauge& gauge = host.Load("levelset", kModules / ModuleLibrary::FileName("levelset"));
  host.Install(gauge, 0);
  host.Initialize(gauge);  // binds Alt_Sel: nobody registered it yet
  host.CallArea(gauge, 3);  // wheel 2 up
  host.Update(gauge);       // the write is skipped
  EXPECT_EQ(host.FindVar("Alt_Sel"), nullptr);

  ASSERT_TRUE(host.RegisterExternal("Alt_Sel"));
  EXPECT_FALSE(host.RegisterExternal("Alt_Sel"));
  host.Kill(gauge);
  host.Install(gauge, 0);
  host.Initialize(gauge);  // now the bind finds the cell
  host.Update(gauge);
  EXPECT_EQ(host.FindVar("Alt_Sel")->Read(), 1000);

  // Once the name is gone the binder no longer reaches its storage (which
  // the sanitizer build would catch as a write into freed memory), not even
  // a new cell registered under the same name later.
  host.UnregisterExternal("Alt_Sel");
  EXPECT_EQ(host.FindVar("Alt_Sel"), nullptr);
  ASSERT_TRUE(host.RegisterExternal("Alt_Sel"));
  host.CallArea(gauge, 1);
  host.Update(gauge);
  EXPECT_EQ(host.FindVar("Alt_Sel")->Read(), 0x55555555);
  host.Kill(gauge);
  host.Unload(gauge);
  EXPECT_NE(host.FindVar("Alt_Sel"), nullptr);  // a variable outside the panel stays
}

TEST(HostClicks, FirstAreaHoldingThePointWinsAndEdgesAreHalfOpen) {
  Host host;
  Gauge& gauge = host.Load("levelset", kModules / ModuleLibrary::FileName("levelset"));
  EXPECT_FALSE(host.Click(gauge, 61, 4));  // not registered before install
  host.Install(gauge, 0);
  host.Initialize(gauge);
  struct Case {
    int32_t x, y;
    bool hit;
  } cases[] = {
      {60, 3, true},  {82, 47, true}, {83, 3, false}, {59, 3, false},
      {60, 2, false}, {60, 92, true}, {60, 93, false}, {30, 40, false},
      {0, 0, false},  {-1, -1, false}, {INT32_MAX, INT32_MAX, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(host.Click(gauge, c.x, c.y), c.hit) << c.x << "," << c.y;
  }
}

TEST(HostLoad, NamesWhatIsWrongWithAModule) {
  Host host;
  try {
    host.Load("levelset", kModules / "no-such-module.so");
    FAIL();
  } catch (const ModuleError& error) {
    EXPECT_NE(std::string(error.what()).find("levelset"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("cannot be loaded"), std::string::npos);
  }
}

// Layers see each call on its way down in the order they were added, and on
// its way back up in the other order; one that stops a call keeps it from
// the layers below and from the host's state.
TEST(HostLayers, SeeEachCallDownAndUpAndMayStopIt) {
  struct Layer : HostLayer {
    Layer(std::string layerName, std::vector<std::string>& log) : name(std::move(layerName)), seen(log) {}
    bool Before(HostCall& call) override {
      if (call.op != HostOp::kLookUpVar) return true;
      seen.push_back(name + " down");
      return !stopLookUps;
    }
    void After(const HostCall& call) override {
      if (call.op == HostOp::kLookUpVar) seen.push_back(name + " up");
    }
    void Enter(Gauge&, Routine routine, uint32_t) override {
      if (routine == Routine::kUpdate) seen.push_back(name + " enters update");
    }
    std::string name;
    std::vector<std::string>& seen;
    bool stopLookUps = false;
  };
  std::vector<std::string> seen;
  Layer first("first", seen), second("second", seen);
  Host host;
  host.AddLayer(first);
  host.AddLayer(second);
  Gauge& radalt = host.Load("radalt", kModules / ModuleLibrary::FileName("radalt"));
  host.Install(radalt, 0);
  host.Initialize(radalt);
  host.SetToken(73, 304.8);
  host.Update(radalt);  // looks up token 73 (the height) before its elements
  ASSERT_GE(seen.size(), 6u);
  EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 6),
            (std::vector<std::string>{"first enters update", "second enters update", "first down",
                                      "second down", "second up", "first up"}));

  seen.clear();
  first.stopLookUps = true;
  host.Update(radalt);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "second down"), 0) << seen.size();
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "first up"), 0);
}

// The seams a model of the aircraft uses: its token values, which a token
// set by hand overrides, and every key event the gauges send.
TEST(HostSeams, TokenSourcesAnswerWhatIsNotSetAndKeyListenersHearEveryEvent) {
  struct Aircraft : TokenSource, KeyEventListener {
    bool ReadToken(int32_t token, double& value) override {
      if (token != 10 && token != 5000) return false;
      value = token == 10 ? 3.0 : -1.5;
      return true;
    }
    void KeyEvent(Gauge& gauge, uint32_t eventId, int32_t value) override {
      events.push_back(gauge.name + " " + std::to_string(eventId) + " " + std::to_string(value));
    }
    std::vector<std::string> events;
  } aircraft;
  struct Lookups : HostLayer {
    void After(const HostCall& call) override {
      if (call.op == HostOp::kLookUpVar) values.push_back(call.variable->value);
    }
    std::vector<double> values;
  } lookups;
  Host host;
  host.AddLayer(lookups);
  host.AddTokenSource(aircraft);
  host.AddKeyListener(aircraft);

  const struct {
    int32_t token;
    double value;
  } cases[] = {{10, 3.0}, {5000, -1.5}, {11, 0.0}, {-7, 0.0}};
  for (const auto& c : cases) EXPECT_EQ(host.Token(c.token), c.value) << c.token;
  host.SetToken(10, 6.0);    // a `token` line wins over the source
  host.SetToken(5000, 0.0);
  EXPECT_EQ(host.Token(10), 6.0);
  EXPECT_EQ(host.Token(5000), 0.0);

  // The dimmer reads token 10 at initialize, and sends a key event a click.
  Gauge& dimmer = host.Load("dimmer", kModules / ModuleLibrary::FileName("dimmer"));
  host.Install(dimmer, 0);
  host.Initialize(dimmer);
  EXPECT_EQ(lookups.values, std::vector<double>{6.0});
  host.CallArea(dimmer, 1);
  host.CallArea(dimmer, 7);
  ASSERT_EQ(aircraft.events.size(), 2u);
  EXPECT_EQ(aircraft.events[0], "dimmer 65750 0");  // 0x100d6
  EXPECT_EQ(aircraft.events[1].substr(0, 7), "dimmer ");
  host.Kill(dimmer);
}

}  // namespace
}  // namespace bench
