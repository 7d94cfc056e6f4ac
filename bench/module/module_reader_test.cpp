// Following a module's records safely: the reader stops at the first record
// out of place and says which, and reads nothing beyond it.
#include "bench/module/module_reader.h"

#include <gtest/gtest.h>

namespace bench {
namespace {

// An image that is exactly the given object, as if it were a whole module.
template <class T>
ModuleImage ImageOf(T& object) {
  const auto begin = reinterpret_cast<uintptr_t>(&object);
  return ModuleImage({{begin, begin + sizeof(T), true, false}});
}

TEST(ReadTree, StopsWhereTheChildListStopsNamingElements) {
  struct {
    StaticElement root{};
    IconElement icon{};
    ElementHeader* children[3] = {};
  } module;
  module.root.header.kind = kStaticElement;
  module.root.header.children = module.children;
  module.icon.header.kind = kIconElement;
  const ModuleReader reader(ImageOf(module));
  auto read = [&] {
    ModuleRecords records;
    records.root = &module.root;
    reader.ReadTree(records);
    return records;
  };

  module.children[0] = &module.icon.header;
  EXPECT_EQ(read().elements.size(), 2u);

  // The null entry missing: the list runs into an entry that names nothing.
  module.children[1] = reinterpret_cast<ElementHeader*>(uintptr_t{0x40000006});
  ModuleRecords tree = read();
  EXPECT_NE(tree.error.find("the root's child list is not ended by a null entry: entry 2 "
                            "(0x40000006) is not the address of an element in the module"),
            std::string::npos)
      << tree.error;

  // Every entry names an element: the list runs off the end of the module.
  module.children[1] = module.children[2] = &module.icon.header;
  tree = read();
  EXPECT_NE(tree.error.find("runs out of the module's data after 3 entries"), std::string::npos)
      << tree.error;

  module.children[1] = &module.root.header;
  module.root.header.kind = 9;
  EXPECT_NE(read().error.find("not a StaticElement"), std::string::npos);
}

TEST(ReadMouseList, ReadsNothingPastTheFirstRecordOutOfShape) {
  struct {
    MouseRect records[5] = {};
  } module;
  const ModuleReader reader(ImageOf(module));
  const int32_t kinds[][5] = {{1, 2, 2, 3, 0}, {1, 2, 5, 3, 0}, {1, 3, 2, 0, 0},
                              {2, 3, 0, 0, 0}, {1, 2, 2, 2, 2}};
  const char* errors[] = {
      "",
      "the mouse list is not closed: its 1 click areas are followed by a record of kind 5",
      "the mouse list is not ended: its end-of-parent record is followed by a record of kind 2",
      "the mouse list starts with a record of kind 2, not a parent record (kind 1)",
      "the mouse list runs out of the module's data after 5 records",
  };
  const size_t read[] = {5, 3, 3, 1, 5};
  const size_t areas[] = {2, 1, 0, 0, 4};
  for (size_t c = 0; c < 5; ++c) {
    for (size_t i = 0; i < 5; ++i) module.records[i].kind = kinds[c][i];
    const MouseList list = reader.ReadMouseList(module.records);
    EXPECT_EQ(list.error.substr(0, std::string(errors[c]).size()), errors[c]) << c;
    EXPECT_EQ(list.records.size(), read[c]) << c;
    EXPECT_EQ(list.areas.size(), areas[c]) << c;
  }
}

TEST(ReadLists, FailureListsImportTablesAndNeedleTablesStayInsideTheModule) {
  struct {
    FailureRecord failures[3] = {{1, 2}, {0, 0}, {7, 7}};
    ImportEntry imports[2] = {{0x0e, nullptr}, {kHostTableImportId, nullptr}};
    NeedlePoint table[2] = {};
    NeedleElement needle{};
  } module;
  const ModuleReader reader(ImageOf(module));

  const auto failures = reader.Failures(module.failures);
  EXPECT_TRUE(failures.ended);
  EXPECT_EQ(failures.records.size(), 1u);
  const auto unended = reader.Failures(&module.failures[2]);  // runs into the imports
  EXPECT_EQ(unended.records.data(), &module.failures[2]);

  // No end entry before the module's data ends; the host's entry is found all the same.
  const auto imports = reader.Imports(module.imports);
  EXPECT_EQ(reader.HostSlot(module.imports), &module.imports[1]);
  EXPECT_GE(imports.records.size(), 2u);

  module.needle.table = module.table;
  module.needle.tableCount = 2;
  EXPECT_EQ(reader.NeedleTable(module.needle).size(), 2u);
  EXPECT_FALSE(reader.NeedleTableFault(module.needle));
  module.needle.tableCount = 200;  // past the end of the module
  EXPECT_TRUE(reader.NeedleTable(module.needle).empty());
  EXPECT_NE(reader.NeedleTableFault(module.needle).value_or("").find("200 entries at"),
            std::string::npos);
  module.needle.table = nullptr;  // no table: nothing to follow, nothing wrong
  EXPECT_FALSE(reader.NeedleTableFault(module.needle));
}

TEST(ReadNames, OnlyZeroTerminatedNamesInsideTheModule) {
  struct {
    char good[8] = "Alt_Sel";
    char unended[4] = {'a', 'b', 'c', 'd'};
  } module;
  const ModuleReader reader(ImageOf(module));
  EXPECT_EQ(reader.Name(module.good), "Alt_Sel");
  EXPECT_FALSE(reader.Name(module.unended));
  EXPECT_FALSE(reader.Name(nullptr));
  const char outside[] = "elsewhere";
  EXPECT_FALSE(reader.Name(outside));
  EXPECT_EQ(ModuleReader().Name(outside), "elsewhere");  // a reader that knows nothing trusts
}

}  // namespace
}  // namespace bench
