/*
 * Holds one layout, numbers its changes and hands out its JSON document. Publishing and clearing
 * change the content under the lock and copying reads it there, and all three rely on
 * update_layout_sequence to compare the content's hash with the recorded one. The document is
 * built when a copy first needs it, then kept with the sequence number it was built for. An
 * exception under the lock shuts the store down.
 */
#include "core/text/text_layout_store.h"

#include <cstring>
#include <limits>

#include "core/text/layout_json.h"

namespace kovra {

namespace {

constexpr std::uint64_t FNV_OFFSET = 0xcbf29ce484222325ULL;
constexpr std::uint64_t FNV_PRIME = 0x100000001b3ULL;

// 64-bit FNV-1a: the byte is mixed in first, then the hash is multiplied.
class Fnv64 {
 public:
  void bytes(std::string_view data) {
    for (const char c : data) byte(static_cast<std::uint8_t>(c));
  }
  void u32(std::uint32_t v) {
    // Low byte first by shifting, so the result does not depend on the machine's byte order.
    for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  void byte(std::uint8_t b) {
    hash_ ^= b;
    hash_ *= FNV_PRIME;
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = FNV_OFFSET;
};

std::uint64_t content_hash(const TextLayoutContent& content) {
  Fnv64 h;
  h.u32(content.canvas_width);
  h.u32(content.canvas_height);
  h.u32(static_cast<std::uint32_t>(content.blocks.size()));
  for (const LayoutBlock& block : content.blocks) {
    h.bytes(block.id);
    // 0xFF occurs in no UTF-8 text, so it marks where a UTF-8 id ends and the role name begins.
    h.byte(0xFF);
    h.bytes(layout_role_name(block.role));
    h.bytes(writing_mode_name(block.writing_mode));
    h.bytes(block.text);
    h.u32(static_cast<std::uint32_t>(block.clusters.size()));
    for (const LayoutCluster& c : block.clusters) {
      h.u32(c.start);
      h.u32(c.end);
      // Hashing tenths keeps tiny moves from counting as changes: 16.01 and 16.04 both give 160.
      for (const float v : {c.x, c.y, c.w, c.h}) h.u32(static_cast<std::uint32_t>(layout_tenths(v)));
    }
  }
  // 0 stands for "no content", so a real hash never takes it.
  return h.value() == 0 ? 1 : h.value();
}

void advance_sequence(TextLayoutContent& content) {
  // Wraps to 1, not 0: once content was seen, 0 never comes back.
  content.sequence =
      content.sequence == std::numeric_limits<std::uint64_t>::max() ? 1 : content.sequence + 1;
  content.cached_json.reset();
}

bool has_content(const TextLayoutContent& content) {
  return content.canvas_width != 0 && content.canvas_height != 0 && !content.blocks.empty();
}

// Runs `body` under the store's lock unless the store is poisoned; an exception inside poisons the
// store for good (a std::mutex does not remember it) and is passed on.
template <typename Body>
void with_store_lock(std::mutex& mutex, bool& poisoned, Body&& body) {
  // Taken outside the try block, so the handler sets the flag while the mutex is still held.
  std::lock_guard lock(mutex);
  if (poisoned) return;
  try {
    body();
  } catch (...) {
    poisoned = true;
    throw;
  }
}

std::int32_t copy_document(const std::string& json, char* buffer, std::size_t capacity) {
  // The cast cannot overflow, since build_layout_json keeps the document within
  // LAYOUT_JSON_MAX_BYTES.
  const auto length = static_cast<std::int32_t>(json.size());
  if (buffer == nullptr) return length;
  // The NUL needs one byte more: a document of 100 bytes fits a capacity of 101, not 100.
  if (capacity > json.size()) {
    std::memcpy(buffer, json.data(), json.size());
    buffer[json.size()] = '\0';
    return length;
  }
  if (capacity > 0) buffer[0] = '\0';
  return -2;
}

}  // namespace

SequenceState update_layout_sequence(TextLayoutContent& content) {
  if (has_content(content)) {
    const std::uint64_t hash = content_hash(content);
    // After content has gone away the recorded hash is 0, which no real hash equals, so even
    // identical content coming back counts as a change.
    if (content.sequence != 0 && hash == content.content_hash) return {content.sequence, true};
    advance_sequence(content);
    content.content_hash = hash;
    content.had_content = true;
    return {content.sequence, true};
  }
  if (content.had_content && content.content_hash != 0) {
    advance_sequence(content);
    // The zero also makes this branch run once per disappearance; further calls without content
    // leave the sequence alone.
    content.content_hash = 0;
  }
  return {content.sequence, false};
}

void publish_text_layout(TextLayoutStore& store, TextLayoutSnapshot snapshot) {
  with_store_lock(store.mutex_, store.poisoned_, [&] {
    TextLayoutContent& content = store.content_;
    content.canvas_width = snapshot.canvas_width;
    content.canvas_height = snapshot.canvas_height;
    content.blocks = std::move(snapshot.blocks);
    // Dropped even if the hash proves equal and the sequence stays; the next copy then rebuilds
    // the document under the same number.
    content.cached_json.reset();
    update_layout_sequence(content);
  });
}

void clear_text_layout(TextLayoutStore& store) {
  with_store_lock(store.mutex_, store.poisoned_, [&] {
    TextLayoutContent& content = store.content_;
    if (content.blocks.empty()) return;
    content.blocks.clear();
    content.cached_json.reset();
    update_layout_sequence(content);
  });
}

std::int32_t copy_text_layout(TextLayoutStore& store, std::uint64_t* sequence, char* buffer,
                              std::size_t capacity) {
  // Stays -1 when the store is poisoned, because the body is then skipped.
  std::int32_t result = -1;
  try {
    with_store_lock(store.mutex_, store.poisoned_, [&] {
      TextLayoutContent& content = store.content_;
      const SequenceState state = update_layout_sequence(content);
      // Written before the copy is tried, so a caller whose buffer is too small still learns the
      // current sequence.
      if (sequence != nullptr) *sequence = state.sequence;
      if (!state.has_content) {
        if (buffer != nullptr && capacity > 0) buffer[0] = '\0';
        result = 0;
        return;
      }
      if (!content.cached_json || content.cached_sequence != state.sequence) {
        content.cached_json = build_layout_json(state.sequence, content.canvas_width,
                                                content.canvas_height, content.blocks);
        content.cached_sequence = state.sequence;
      }
      result = copy_document(*content.cached_json, buffer, capacity);
    });
  } catch (...) {
    // The store is poisoned by now; a copy reports the fault as a failed copy.
    return -1;
  }
  return result;
}

}  // namespace kovra
