// Music-pack reader: the table parsed from any bytes, every track number picked, and each listed
// entry read and sought through PackEntryReader, which must never leave the entry's bytes.
// Input: the pack file itself.

#include <algorithm>
#include <memory>

#include "audio/music_pack.h"
#include "fuzz_support.h"

using namespace kovra;

namespace {

// The pack's bytes as a seekable source, as the decode thread sees the file.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  Result<std::size_t, SourceError> read(std::span<std::uint8_t> buffer) override {
    // A seek may have left pos_ past the end; the test keeps the unsigned subtraction from
    // wrapping, so such a read returns 0 bytes.
    const std::size_t n = pos_ < bytes_.size() ? std::min(buffer.size(), bytes_.size() - pos_) : 0;
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
    pos_ += n;
    return n;
  }
  Result<std::uint64_t, SourceError> seek(SeekFrom whence, std::int64_t offset) override {
    const std::int64_t base = whence == SeekFrom::Start ? 0
                              : whence == SeekFrom::End ? static_cast<std::int64_t>(bytes_.size())
                                                        : static_cast<std::int64_t>(pos_);
    // Just a target before the start is refused, and pos_ then stays put. With 10 bytes, -3 from
    // End gives 7, while 5 from End is accepted as 15.
    if (base + offset < 0) return Err{SourceError{SourceErrorKind::InvalidInput, "seek before start"}};
    pos_ = static_cast<std::size_t>(base + offset);
    return static_cast<std::uint64_t>(pos_);
  }
  bool seekable() const override { return true; }
  std::optional<std::uint64_t> byte_length() const override { return bytes_.size(); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
};

// Reads one entry to its end in pieces, comparing each with the file, then tries a seek beyond
// either end. The caller must first check that the entry lies inside the file, because the
// comparison indexes the file from e.offset.
void read_entry(std::span<const std::uint8_t> file, const MusicPackEntry& e) {
  auto source = std::make_unique<MemorySource>(file);
  (void)source->seek(SeekFrom::Start, static_cast<std::int64_t>(e.offset));
  PackEntryReader reader(std::move(source), e.offset, e.length);
  std::uint8_t buffer[512];
  std::uint64_t total = 0;
  for (;;) {
    const auto got = reader.read(buffer);
    fuzz::check(got.ok(), "reading inside a file never fails");
    if (*got == 0) break;
    // total still counts just the earlier pieces here, so it is where this piece starts within the
    // entry.
    fuzz::check(std::equal(buffer, buffer + *got, file.begin() + static_cast<std::ptrdiff_t>(e.offset + total)),
                "the entry's bytes come from its own range");
    total += *got;
  }
  fuzz::check(total == e.length, "an entry reads exactly its length");
  // The loop left the reader at e.length, so this step aims at -1: for a length of 100, 100 - 101.
  fuzz::check(!reader.seek(SeekFrom::Current, -static_cast<std::int64_t>(e.length) - 1).ok(), "no seek before start");
  fuzz::check(*reader.seek(SeekFrom::End, 1) == e.length, "a seek past the end stops at the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::quiet_log();
  const std::span<const std::uint8_t> file(data, size);
  const MusicPackTable table = parse_music_pack_table(file, size);
  if (!table) return 0;
  const auto names = pack_entry_names(*table);
  for (std::int32_t n = -1; n <= 42; ++n) {
    const auto pick = pick_bgm_pak_entry(names, n);
    // A number may have no entry, so an empty pick passes; a returned one must be a usable index
    // into names.
    fuzz::check(!pick || *pick < names.size(), "a picked entry exists");
  }
  for (const auto& name : names) (void)mus_entry_number(name);
  for (const auto& e : *table) {
    fuzz::check(e.offset + e.length <= size, "an entry lies inside the file");
    read_entry(file, e);
  }
  return 0;
}
