// LZSS unpacking against zlib's inflate of the same picture, and key removal against memcpy of the
// same bytes. Each pair runs in the same process; the ratios are printed at the end.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "pack/lzss.h"
#include "pack/vuskpack.h"
#include "support/lzss_encoder.h"
#include "support/vuskpack_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A 640x480 8-bit picture as the games draw them: a gradient sky, flat blocks, a dithered band
// and some noise.
const Bytes& picture() {
  static const Bytes pixels = [] {
    constexpr std::size_t W = 640, H = 480;
    std::mt19937 rng(42);
    Bytes p(W * H);
    for (std::size_t y = 0; y < H; ++y) {
      for (std::size_t x = 0; x < W; ++x) {
        std::uint8_t v;
        if (y < 160)
          v = static_cast<std::uint8_t>(32 + y / 10);
        else if (y < 320)
          v = ((x / 64 + y / 32) % 3 == 0) ? 200 : static_cast<std::uint8_t>(90 + x / 80);
        else
          v = static_cast<std::uint8_t>(((x ^ y) & 1) ? 140 : 141);
        if (rng() % 20 == 0) v = static_cast<std::uint8_t>(rng());
        p[y * W + x] = v;
      }
    }
    return p;
  }();
  return pixels;
}

const Bytes& lzss_packed() {
  static const Bytes packed = kovra::test::lzss_encode(picture());
  return packed;
}

const Bytes& zlib_packed() {
  static const Bytes packed = [] {
    uLongf size = compressBound(picture().size());
    Bytes out(size);
    if (compress2(out.data(), &size, picture().data(), picture().size(), Z_BEST_COMPRESSION) != Z_OK)
      throw std::runtime_error("compress2 failed");
    out.resize(size);
    return out;
  }();
  return packed;
}

// The packed forms are made once, before any timed loop: the first call of lzss_packed() or
// zlib_packed() compresses the picture.
void BM_LzssDecompress(benchmark::State& state) {
  const Bytes& packed = lzss_packed();
  Bytes dst(picture().size());
  for (auto _ : state) {
    kovra::lzss_decompress(packed, dst);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  if (dst != picture()) state.SkipWithError("LZSS output differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dst.size()));
  state.counters["packed_bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_LzssDecompress);

// zlib at its best: one stream reset per picture, no set-up or allocation in the loop.
void BM_ZlibInflate(benchmark::State& state) {
  const Bytes& packed = zlib_packed();
  Bytes dst(picture().size());
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    state.SkipWithError("inflateInit failed");
    return;
  }
  for (auto _ : state) {
    inflateReset(&z);
    z.next_in = const_cast<Bytef*>(packed.data());
    z.avail_in = static_cast<uInt>(packed.size());
    z.next_out = dst.data();
    z.avail_out = static_cast<uInt>(dst.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END) state.SkipWithError("inflate failed");
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  inflateEnd(&z);
  if (dst != picture()) state.SkipWithError("inflate output differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * dst.size()));
  state.counters["packed_bytes"] = static_cast<double>(packed.size());
}
BENCHMARK(BM_ZlibInflate);

// One archive holding the packed picture and a 1 MiB entry, kept in memory.
const kovra::VuskPack& pack() {
  static const kovra::VuskPack p = [] {
    kovra::test::VuskPackWriter w(kovra::test::random_vusk_key(7));
    Bytes big(1 << 20);
    std::mt19937 rng(3);
    for (auto& b : big) b = static_cast<std::uint8_t>(rng());
    w.add("BIG.DAT", big);
    w.add("PICTURE.LZS", lzss_packed());
    w.pad_entries();
    auto opened = kovra::vuskpack_open(kovra::FileData(w.bytes()));
    if (!opened.ok()) throw std::runtime_error(opened.error().message);
    return std::move(opened.value());
  }();
  return p;
}

std::span<const std::uint8_t> stored(std::size_t index) {
  const auto& e = pack().entries[index];
  return pack().data.bytes().subspan(e.offset, e.length);
}

void BM_VuskpackRead(benchmark::State& state) {
  const auto index = static_cast<std::size_t>(state.range(0));
  const kovra::VuskPack& archive = pack();
  for (auto _ : state) {
    auto bytes = kovra::vuskpack_read(archive, index);
    benchmark::DoNotOptimize(bytes->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stored(index).size()));
}
BENCHMARK(BM_VuskpackRead)->Arg(0)->Arg(1);

// The same copy out of the archive into a new buffer, without the key.
void BM_MemcpyRead(benchmark::State& state) {
  const auto src = stored(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Bytes bytes(src.size());
    std::memcpy(bytes.data(), src.data(), src.size());
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_MemcpyRead)->Arg(0)->Arg(1);

void BM_VuskpackUnkey(benchmark::State& state) {
  const auto src = stored(0);
  const kovra::VuskPack& archive = pack();
  Bytes dst(src.size());
  for (auto _ : state) {
    kovra::vuskpack_unkey(archive, src, dst);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_VuskpackUnkey);

void BM_Memcpy(benchmark::State& state) {
  const auto src = stored(0);
  Bytes dst(src.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_Memcpy);

// Keeps each run's time per iteration so the pairs can be compared after the runs.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Iteration && !r.error_occurred)
        seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void print_ratio(const char* what, const std::string& subject, const std::string& yardstick) const {
    const auto s = seconds_.find(subject);
    const auto y = seconds_.find(yardstick);
    if (s == seconds_.end() || y == seconds_.end()) return;
    std::printf("%s: %.2fx the speed of %s\n", what, y->second / s->second, yardstick.c_str());
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\npicture %zu bytes: LZSS %zu bytes, zlib %zu bytes\n", picture().size(), lzss_packed().size(),
              zlib_packed().size());
  reporter.print_ratio("lzss_decompress", "BM_LzssDecompress", "BM_ZlibInflate");
  reporter.print_ratio("vuskpack_read (1 MiB entry)", "BM_VuskpackRead/0", "BM_MemcpyRead/0");
  reporter.print_ratio("vuskpack_read (packed picture)", "BM_VuskpackRead/1", "BM_MemcpyRead/1");
  reporter.print_ratio("vuskpack_unkey (1 MiB)", "BM_VuskpackUnkey", "BM_Memcpy");
  benchmark::Shutdown();
  return 0;
}
