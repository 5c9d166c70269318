#pragma once
// The second game's maker logo, its opening animation (raw SDT frames moved across the canvas and
// OR-ed together under palettes made for that) ending on the title screen, the title shown after
// each run, and the small timeline step functions the title menu and the staff roll share.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/effect/timeline.h"
#include "core/engine/engine_state.h"
#include "core/games/dravoli/dravoli_stage.h"

namespace kovra {

extern const DravoliPalette OPENING_PALETTE;
extern const DravoliPalette OPENING_PAN_PALETTE_A;
extern const DravoliPalette OPENING_PAN_PALETTE_B;

/// The logo hook: the engine's maker-logo timeline. Its FlowCode.
FlowCode dravoli_logo(EngineState& state);
/// The opening-with-title hook: the animation (a click skips to the title), the title screen at full
/// brightness, then the title menu. An abort code, or the result of the closing transition.
FlowCode dravoli_opening_and_title(EngineState& state);
/// The title hook after a run: the title screen, then the title menu. An abort code or 255.
FlowCode dravoli_title(EngineState& state);

/// An SDT frame: a 4-byte little-endian unpacked size, then LZSS pixels bottom row first. A new
/// w x h image (negative sizes count as 0) of which at most min(size, w * h) bytes are filled, the
/// rest 0. Never fails.
IndexedImage decode_sdt_frame(std::span<const std::uint8_t> bytes, std::int32_t w, std::int32_t h);
/// The SDT entry of the main archive (name matched ignoring case); none, logged, when it is missing
/// or lies outside the archive.
std::optional<IndexedImage> load_sdt(EngineState& state, std::string_view name, std::int32_t w, std::int32_t h);
/// Display palette from the canvas at `level` (16 and above unchanged), then the canvas presented.
void opening_palette_fade(EngineState& state, std::int32_t level);

// Timeline step functions; each reports done (value 1) at its first call unless stated.
TimelineStepResult load_opening_frames(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                       const TimelineArg& second);
/// Done after 40 calls.
TimelineStepResult opening_strip_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                      const TimelineArg& second);
/// Done after 81 calls.
TimelineStepResult opening_strip_final_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                            const TimelineArg& second);
/// Done after 32 calls each.
TimelineStepResult opening_pan_step_a(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                      const TimelineArg& second);
TimelineStepResult opening_pan_step_b(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                      const TimelineArg& second);
TimelineStepResult dravoli_free_opening_frames(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                               const TimelineArg& second);
/// The canvas becomes the picture named by the first argument; kept when it cannot be loaded.
TimelineStepResult dravoli_load_image_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                           const TimelineArg& second);
/// Display palette entries from the canvas colours.
TimelineStepResult dravoli_palette_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                        const TimelineArg& second);
/// The named picture blitted onto the canvas at its own placement, colours merged into the canvas's.
TimelineStepResult dravoli_overlay_step(EngineState& state, TimelineCursor& cursor, const TimelineArg& first,
                                        const TimelineArg& second);

}  // namespace kovra
