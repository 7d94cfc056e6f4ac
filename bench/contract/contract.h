// The contract checker: a layer of the host that holds every module to what
// it may and may not do. Each operation is checked where it is called (is
// it allowed in the routine that calls it, are its arguments the module's
// own), and once each routine, handler or callback the host called returns,
// the routine is checked whole: it made its generic host calls, and nothing
// changed that the module must leave alone (records, lists, tables, mouse
// records; the record contract says which bytes some writer may change).
// What it finds goes to every layer as a fault of the module; after a
// gauge's first fault it checks that gauge no further.
//
// `gaugebench validate` runs its checks on a host with this layer; `run
// --strict` adds it to a script's run.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/contract/record_copy.h"
#include "bench/host/host.h"

namespace bench {

// What the checker holds of one gauge, by its name: what it learned through
// the gauge's calls lasts across unloading and loading again; the rest
// starts afresh at each load.
struct GaugeContract {
  // Learned.
  std::vector<std::string> boundNames;  // every name it bound, in order
  std::set<int32_t> tokens;             // every token its sources and lookups read
  // Of this load.
  bool loaded = false;    // from its Loaded to its Unloading
  RecordCopy records;       // the records it must leave alone
  RecordCopy mouseRecords;  // its mouse list, from its install on
  MouseRect* mouseList = nullptr;
  std::set<std::string> registered;     // names registered and not yet unregistered
  std::set<std::string> boundThisInit;
  std::vector<HostOp> calls;  // of the running routine, callbacks' calls aside
  uint32_t passValue = 0;     // the install or generate value the host gave
  int depth = 0;              // calls into the gauge in progress
  bool faulted = false;
};

class ContractChecker : public HostLayer {
 public:
  explicit ContractChecker(Host& host);

  // What it holds of the gauge of that name; null for one it has not seen loaded.
  const GaugeContract* Of(const std::string& gauge) const;

  // HostLayer
  bool Before(HostCall& call) override;
  void After(const HostCall& call) override;
  void Enter(Gauge& gauge, Routine routine, uint32_t value) override;
  void Leave(Gauge& gauge, Routine routine, uint32_t result) override;
  void Loaded(Gauge& gauge) override;
  void Unloading(Gauge& gauge) override;
  void Fault(Gauge& gauge, const std::string& what) override;

 private:
  // True when the calling routine may make the call; reports it otherwise.
  bool Allowed(const HostCall& call, GaugeContract& c);
  bool CheckArguments(HostCall& call, GaugeContract& c);
  void CheckRoutine(Gauge& gauge, Routine routine, uint32_t result, GaugeContract& c);
  void CopyRecords(Gauge& gauge, GaugeContract& c);
  void CopyMouseList(Gauge& gauge, GaugeContract& c);
  void Report(Gauge& gauge, const std::string& what) { host_.Fault(gauge, what); }

  // The gauge's entry while its module is loaded; null before its load has
  // finished (its module init is not checked) and after it is unloaded.
  GaugeContract* Entry(const Gauge& gauge);

  Host& host_;
  std::map<std::string, GaugeContract> gauges_;
};

}  // namespace bench
