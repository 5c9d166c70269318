#pragma once
// The games' two picture formats. QK2: "VUSK256\0", an 8-bit picture with up to 255 BGR palette
// colours, rows stored bottom first, pixels LZSS-packed with inverted bytes. QKG: "VUSKCODE", a
// 16-colour picture with 4-bit pixels two to a byte (rows or 2-pixel-wide columns), LZSS-packed
// with plain bytes. Both decode from an archive entry's bytes with the archive key already removed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/image/indexed_image.h"

namespace kovra {

inline constexpr std::size_t QK2_HEADER_SIZE = 24;
inline constexpr std::size_t QKG_HEADER_SIZE = 48;
/// The largest picture taken whatever its stream holds, 2048x2048 pixels (eight times the games'
/// largest, 1280x400): a truncated stream only leaves the picture partly empty.
inline constexpr std::uint64_t PICTURE_TRUNCATED_MAX_PIXELS = 2048 * 2048;

/// Whether the decoders take a picture of `pixels` pixels whose stream must unpack to `needed`
/// bytes to fill it and can unpack to at most `fillable`: any size up to
/// PICTURE_TRUNCATED_MAX_PIXELS, and beyond it a size the stream can fill, so that a short file
/// never makes the decoder allocate more than a few times its own size. Never more pixels than a
/// signed 32-bit count holds.
bool picture_size_taken(std::uint64_t pixels, std::uint64_t needed, std::uint64_t fillable);

/// Decodes a QK2 picture into target: placement, size, pixels (storage reused), transparent index,
/// palette count N and palette entries 0..N-1 are replaced; later entries and `fill` are kept.
/// A truncated or corrupt stream is not an error: the pixels it does not reach stay 0.
/// Returns false, logs a line and leaves target untouched when the magic does not match, the file
/// is shorter than 24 bytes, or picture_size_taken refuses the header's size.
bool decode_qk2(std::span<const std::uint8_t> bytes, IndexedImage& target);

/// Decodes a QK2 picture into a new image (all other palette entries black, fill 0); none on the
/// failures of the other overload.
std::optional<IndexedImage> decode_qk2(std::span<const std::uint8_t> bytes);

/// Decodes a QKG picture into target, the same way as decode_qk2 (palette count 16). Returns false,
/// logs a line and leaves target untouched when the magic does not match, the file is shorter than
/// 48 bytes, or picture_size_taken refuses the header's size.
bool decode_qkg(std::span<const std::uint8_t> bytes, IndexedImage& target);

/// Decodes a QKG picture into a new image; none on the failures of the other overload.
std::optional<IndexedImage> decode_qkg(std::span<const std::uint8_t> bytes);

/// The part of the name after its first "." with A-Z lower-cased (other bytes unchanged); none
/// when the name has no "."; empty when the first "." ends the name.
std::optional<std::string> file_extension_lower(std::string_view name);

}  // namespace kovra
