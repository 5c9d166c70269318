// Archive open and every entry: the directory read, each entry found by its own name and read.

#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pack/vuskpack.h"

using namespace kovra;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  auto pack = vuskpack_open(FileData(std::vector<std::uint8_t>(data, data + size)));
  if (!pack) return 0;
  fuzz::check(pack->entries.size() == pack->count && pack->names.size() == pack->count,
              "one entry per directory record");
  for (std::size_t i = 0; i < pack->entries.size(); ++i) {
    const auto& e = pack->entries[i];
    const auto bytes = vuskpack_read(*pack, i);
    // The first comparison catches a sum that wraps round to a small number. With size 100, an
    // entry at offset 90 of length 10 ends exactly at 100 and must read.
    const bool inside = e.offset + e.length >= e.offset && e.offset + e.length <= size;
    fuzz::check(bytes.has_value() == inside, "an entry reads exactly when its range lies in the file");
    if (bytes) fuzz::check(bytes->size() == e.length, "an entry reads as its length");
    // A name that fills its whole field has no NUL, so the search stops at the field's size.
    const std::string lookup(pack->names[i].data(), strnlen(pack->names[i].data(), pack->names[i].size()));
    const auto found = vuskpack_find(*pack, lookup);
    // Two entries may share a name, and then the lookup may answer with an earlier index but not a
    // later one.
    fuzz::check(found && *found <= i, "an entry is found by its own name");
  }
  (void)vuskpack_find(*pack, "KNJ_ALL.KNJ");
  return 0;
}
