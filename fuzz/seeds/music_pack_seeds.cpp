/*
 * Builds two music packs for the music_pack target, one with regularly numbered tracks and one
 * with names that stray from the pattern.
 */
#include "seeds.h"
#include "support/audio/music_pack_writer.h"

namespace kovra::fuzz_seeds {

void music_pack_seeds(const SeedSink& sink) {
  std::vector<test::PackFile> numbered;
  // Sizes run from 20 to 25 bytes, so no two tracks are alike.
  for (int i = 0; i <= 5; ++i) numbered.push_back({"mus0" + std::to_string(i) + ".ogg", Bytes(20 + i, 0x4F)});
  numbered.push_back({"mus99.ogg", Bytes(7, 1)});
  sink("music_pack", "numbered", test::build_music_pack(numbered));
  const std::vector<test::PackFile> odd = {{"MUS01.OGG", Bytes(3, 2)}, {"mus-1.ogg", {}}, {"mus1a.ogg", Bytes(1, 3)}};
  sink("music_pack", "odd_names", test::build_music_pack(odd));
}

}  // namespace kovra::fuzz_seeds
