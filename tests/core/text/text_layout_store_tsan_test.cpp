// The engine thread publishes while the host's thread copies: every copy sees one whole layout whose
// document matches the sequence number it carries, and sequence numbers never go back.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/text/text_layout_store.h"

namespace kovra {
namespace {

// Layout k (from 1) has its box at x = 16 for odd k and 32 for even k, so each publish changes the
// content and the sequence after publish k is k.
TextLayoutSnapshot layout(int k) {
  TextLayoutSnapshot s;
  const float x = k % 2 == 1 ? 16.0f : 32.0f;
  s.blocks.push_back({"dialogue-0", "a", {{0, 1, x, 8, 24, 24}}, WritingMode::LTR, LayoutRole::DIALOGUE});
  s.canvas_width = 640;
  s.canvas_height = 400;
  return s;
}

std::string expected_document(std::uint64_t sequence) {
  const char* x = sequence % 2 == 1 ? "16.0" : "32.0";
  return R"({"schema":1,"sequence":)" + std::to_string(sequence) +
         R"(,"canvas_width":640,"canvas_height":400,"blocks":[{"block_id":"dialogue-0","role":"dialogue",)"
         R"("writing_mode":"ltr","utf8_text":"a","clusters":[{"s":0,"e":1,"x":)" +
         x + R"(,"y":8.0,"w":24.0,"h":24.0}]}]})";
}

TEST(TextLayoutStoreThreads, PublisherAndCopierAgreeOnEveryDocument) {
  constexpr int PUBLISHES = 3000;
  TextLayoutStore store;
  std::atomic<bool> done{false};
  std::thread engine([&] {
    for (int k = 1; k <= PUBLISHES; ++k) publish_text_layout(store, layout(k));
    clear_text_layout(store);
    done = true;
  });

  int wrong = 0;
  std::uint64_t last_sequence = 0;
  std::vector<char> buffer(1024);
  for (bool finished = false; !finished;) {
    finished = done.load();  // one more copy after the publisher ends sees the cleared store
    std::uint64_t sequence = 0;
    const std::int32_t result = copy_text_layout(store, &sequence, buffer.data(), buffer.size());
    if (sequence < last_sequence) ++wrong;
    last_sequence = sequence;
    if (result == 0) continue;
    if (result < 0 || std::string(buffer.data()) != expected_document(sequence)) ++wrong;
  }
  engine.join();

  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(last_sequence, static_cast<std::uint64_t>(PUBLISHES) + 1) << "the clear is the last change";
  std::uint64_t sequence = 0;
  EXPECT_EQ(copy_text_layout(store, &sequence, nullptr, 0), 0);
  EXPECT_EQ(sequence, static_cast<std::uint64_t>(PUBLISHES) + 1);
}

}  // namespace
}  // namespace kovra
