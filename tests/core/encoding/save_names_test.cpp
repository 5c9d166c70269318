/*
 * Runs parse_save_slot_name over a table of file names: mirelo names give 0 as the first number,
 * dravoli 1 and palvane 2, followed by the slot number.
 */
#include "core/encoding/save_names.h"

#include <gtest/gtest.h>

#include <vector>

namespace kovra {
namespace {

TEST(SaveSlotName, RecognisesTheBookmarkNamesOfEachGame) {
  struct Case {
    const char* name;
    SaveSlot expected;
  };
  // Result for a refused name. Accepted names ignore case and a leading zero, so MIRELO3.DAT and
  // mirelo03.dat both give {0, 3}.
  const SaveSlot none{255, 0};
  const std::vector<Case> cases = {
      {"MIRELO3.DAT", {0, 3}},
      {"mirelo03.dat", {0, 3}},
      {"mirelo0.dat", {0, 0}},
      {"dravoli12.dat", {1, 12}},
      {"DrAvOlI7.dAt", {1, 7}},
      {"palvane99.dat", {2, 99}},
      {"palvane00.dat", {2, 0}},
      {"palvane.dat", none},
      {"mirelo.dat", none},
      {"mirelo123.dat", none},
      {"mirelo1.dat.bak", none},
      {"mireloA.dat", none},
      {"mirelo1A.dat", none},
      {"mirelo 1.dat", none},
      {"mirelo1.txt", none},
      {"mirelo1dat", none},
      {"", none},
      {"dir/mirelo1.dat", none},
      {"xmirelo1.dat", none},
      {".dat", none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_save_slot_name(c.name), c.expected) << '"' << c.name << '"';
  }
}

}  // namespace
}  // namespace kovra
