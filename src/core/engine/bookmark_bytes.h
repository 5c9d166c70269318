#pragma once
// The fields the games' bookmark files have in common: stored bytes read with -1 for a missing one,
// the script offset as four big-endian bytes, the picture type, and the 12-byte scene head of the
// byte-code games. A game keeps its own layout of everything else.

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/engine/engine_types.h"

namespace kovra {

/// Size of the scene head.
inline constexpr std::size_t SCENE_HEAD_SIZE = 12;

/// Byte `at` of a stored file, or -1 past its end.
std::int32_t stored_byte(std::span<const std::uint8_t> bytes, std::size_t at);

/// The low 8 bits of v.
std::uint8_t low_byte(std::int64_t v);

/// The script offset in the four big-endian bytes from `at`: a wrapping 32-bit sum in which a
/// missing byte counts -1 at its place, so that a short file gives a defined offset.
std::int32_t read_scene_offset(std::span<const std::uint8_t> bytes, std::size_t at);

/// Writes the low 32 bits of `offset` big-endian to the four bytes from `at`; out must hold them.
void write_scene_offset(std::span<std::uint8_t> out, std::size_t at, std::int64_t offset);

/// The picture type of a stored byte: 0 and 1 as they are, any other value (-1 too) 2.
std::uint8_t stored_bg_type(std::int32_t type);

/// The scene head: scenario, block, the offset, picture type and number, a reserved 0, then the
/// three characters; every number its low 8 bits. `out` must hold SCENE_HEAD_SIZE bytes.
void write_scene_head(std::span<std::uint8_t> out, const ScenePoint& point);

/// Reads the scene head into `point` (all but its music); missing bytes read -1.
void read_scene_head(std::span<const std::uint8_t> bytes, ScenePoint& point);

}  // namespace kovra
