#pragma once
// The text layout of one engine instance, shared between the engine thread (which publishes) and the
// host's threads (which copy and clear), with a sequence number that tells the host when it changed.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/text/layout_block.h"

namespace kovra {

/// What the store's lock guards. A new record is empty: no blocks, canvas 0 x 0, sequence 0.
struct TextLayoutContent {
  std::vector<LayoutBlock> blocks;
  std::uint32_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
  std::uint64_t sequence = 0;      ///< 0 until content is first seen, never 0 again afterwards
  std::uint64_t content_hash = 0;  ///< 0 while no content is recorded
  bool had_content = false;
  std::optional<std::string> cached_json;
  std::uint64_t cached_sequence = 0;  ///< the sequence cached_json was built for
};

struct SequenceState {
  std::uint64_t sequence = 0;
  bool has_content = false;
};

/// Brings the sequence number up to date with the contents (the caller holds the lock): one step up
/// at the first content, at every change (coordinates compared to a tenth of a pixel) and once when
/// content goes away; a change drops the cached document. Never fails.
SequenceState update_layout_sequence(TextLayoutContent& content);

/// One instance's layout behind one mutex. A fault while the mutex is held poisons the store for
/// good: copies then fail and publishes and clears do nothing.
class TextLayoutStore {
 public:
  TextLayoutStore() = default;
  TextLayoutStore(const TextLayoutStore&) = delete;
  TextLayoutStore& operator=(const TextLayoutStore&) = delete;

 private:
  friend void publish_text_layout(TextLayoutStore& store, TextLayoutSnapshot snapshot);
  friend void clear_text_layout(TextLayoutStore& store);
  friend std::int32_t copy_text_layout(TextLayoutStore& store, std::uint64_t* sequence, char* buffer,
                                       std::size_t capacity);

  std::mutex mutex_;
  bool poisoned_ = false;  // guarded by mutex_
  TextLayoutContent content_;
};

/// Makes the snapshot the store's content (the old blocks are dropped) and updates the sequence.
/// A poisoned store discards the snapshot. A fault inside poisons the store and is rethrown.
void publish_text_layout(TextLayoutStore& store, TextLayoutSnapshot snapshot);

/// Removes all blocks (the canvas size stays) and updates the sequence; nothing happens without
/// blocks or on a poisoned store. A fault inside poisons the store and is rethrown.
void clear_text_layout(TextLayoutStore& store);

/// Updates the sequence and writes it to *sequence (when given), then copies the layout document:
/// returns its length L (without NUL) when no buffer was given or capacity > L (document and NUL
/// copied); 0 when there is no content; -2 when capacity <= L; -1 when the store is poisoned or a
/// fault occurs inside (which poisons it). On 0 and -2 a buffer of capacity > 0 is set to the
/// empty string. A poisoned store leaves *sequence unwritten. The caller owns the buffer.
std::int32_t copy_text_layout(TextLayoutStore& store, std::uint64_t* sequence, char* buffer,
                              std::size_t capacity);

}  // namespace kovra
