/*
 * Plays the opening animation and the title screen, then runs the title menu. Both sequences are
 * timelines, lists of steps that run_timeline works through, calling the step functions defined
 * further down. The opening loads its pictures into opening_frames in the game state, and the
 * strip and pan steps draw from those slots, so loading must come before them and freeing after.
 * Pictures are combined by OR-ing their colour indices on the canvas, while fades only change the
 * level at which the palette is loaded. A code that does not go on, from a timeline or the menu,
 * is returned at once.
 */
#include "core/games/dravoli/dravoli_opening.h"

#include <algorithm>
#include <string>

#include "core/effect/maker_logo.h"
#include "core/effect/staff_roll.h"
#include "core/effect/timeline_steps.h"
#include "core/effect/transitions.h"
#include "core/engine/resources.h"
#include "core/games/dravoli/dravoli_menus.h"
#include "core/games/dravoli/dravoli_state.h"
#include "core/log/log.h"
#include "pack/lzss.h"
#include "pack/vuskpack.h"

namespace kovra {
namespace {

// Splits 0xRRGGBB into bytes; the casts keep the low eight bits, so 0x330055 gives red 0x33, green
// 0x00 and blue 0x55.
constexpr Rgb rgb(std::uint32_t v) {
  return Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

constexpr std::uint32_t OPENING_TRACK = 3;
constexpr std::uint8_t STRIP_UNDERLAY = 15;  // canvas colour the strip turns into colour 3
constexpr std::uint8_t STRIP_COLOUR = 3;
// Pixels per frame. The three strip parts last 40, 40 and 81 frames, so their shared counter ends
// at 160 and the last offset is 4 * 160 = 640: one screen width along the 1280-wide strip.
constexpr std::int32_t STRIP_SPEED = 4;
constexpr std::int32_t PAN_SPEED = 4;
// Fade levels run from 0, dark, to 16, full brightness.
constexpr std::int32_t FULL_LEVEL = 16;
constexpr TransitionKind CLOSE_TRANSITION = 4;
constexpr std::size_t BACKDROP_SLOT = 4;
constexpr std::size_t STRIP_SLOT = 5;

// The title's overlays add their colours to a 16-colour canvas, and the display keeps its entries
// 16 and 17 for the text: so before the first overlay the canvas takes the text colours as its
// entries 16 and 17, and the overlays' own colours go in after them.
void reserve_text_colours(IndexedImage& canvas) {
  // Once the count has passed entry 16 the text colours are in place, so a later overlay must not
  // reserve them again. Otherwise the count becomes 18.
  if (canvas.palette_count > static_cast<std::int32_t>(DRAVOLI_TEXT_ENTRY)) return;
  canvas.palette[DRAVOLI_TEXT_ENTRY] = rgb(DRAVOLI_TEXT_COLOUR);
  canvas.palette[DRAVOLI_LINK_ENTRY] = rgb(DRAVOLI_LINK_COLOUR);
  canvas.palette_count = static_cast<std::int32_t>(DRAVOLI_LINK_ENTRY) + 1;
}

// The decoder takes only a length from an SDT file, so its width and height must be given here.
struct FrameSource {
  std::string_view name;
  std::int32_t w;
  std::int32_t h;
};
// Slot 4 is a QKG picture with its own size.
constexpr std::array<FrameSource, OPENING_FRAME_SLOTS> FRAME_SOURCES = {{{"OP1W.SDT", 336, 400},
                                                                         {"OP2W.SDT", 448, 512},
                                                                         {"OP3W.SDT", 448, 512},
                                                                         {"OP4W.SDT", 336, 400},
                                                                         {"OP2_MN_W.QKG", 0, 0},
                                                                         {"OP2_KM_W.SDT", 1280, 400}}};

// Neither result aborts: DONE lets the timeline move on, NOT_DONE has the same step called again
// for the next frame.
constexpr TimelineStepResult DONE{false, 1};
constexpr TimelineStepResult NOT_DONE{false, 0};

// Every pixel of `picture` drawn at (x, y) that lands inside the canvas: the canvas pixel becomes
// op(canvas pixel, picture pixel).
template <typename Op>
void combine_into(IndexedImage& canvas, const IndexedImage& picture, std::int64_t x, std::int64_t y, Op&& op) {
  // Clipping is tested per pixel in signed 64-bit coordinates, so a picture may lie partly or
  // wholly off the canvas. At y = -128 the first 128 rows are passed over.
  for (std::int64_t v = 0; v < picture.height; ++v) {
    const std::int64_t cy = y + v;
    if (cy < 0 || cy >= canvas.height) continue;
    for (std::int64_t u = 0; u < picture.width; ++u) {
      const std::int64_t cx = x + u;
      if (cx < 0 || cx >= canvas.width) continue;
      std::uint8_t& dst = canvas.pixels[static_cast<std::size_t>(cy * canvas.width + cx)];
      dst = op(dst, picture.pixels[static_cast<std::size_t>(v * picture.width + u)]);
    }
  }
}

void or_into(IndexedImage& canvas, const IndexedImage& picture, std::int64_t x, std::int64_t y) {
  // Index 0 leaves the canvas pixel as it was, and pictures using different index bits can share a
  // pixel: 1 and 4 give 5.
  combine_into(canvas, picture, x, y, [](std::uint8_t c, std::uint8_t p) { return static_cast<std::uint8_t>(c | p); });
}

// Replaces the leading entries only; palette_count stays as it was.
void set_colours(IndexedImage& image, const DravoliPalette& colours) {
  std::copy(colours.begin(), colours.end(), image.palette.begin());
}

// One strip frame with fade `level`; true once the counter was `last`.
bool strip_frame(EngineState& state, TimelineCursor& cursor, std::int32_t level, std::uint32_t last) {
  DravoliGameState& game = dravoli_game(state);
  // The strip is OR-ed into the canvas, so the backdrop goes down afresh each frame; without it
  // the strip's earlier positions would pile up.
  if (const auto& backdrop = game.opening_frames[BACKDROP_SLOT]) {
    image_put_on_canvas(*backdrop, state.canvas, state.canvas.fill);
  }
  if (const auto& strip = game.opening_frames[STRIP_SLOT]) {
    // The position comes from the game's own counter, not the cursor's. The pans leave that
    // counter alone, so each strip part resumes where the last one stopped: the second starts 4 *
    // 40 = 160 pixels along.
    const std::int64_t x = std::int64_t{strip->x0} - std::int64_t{STRIP_SPEED} * game.opening_strip_frame;
    // Where the backdrop has colour 15, the result is 3 whatever the strip holds there, even index
    // 0; elsewhere the two indices are OR-ed.
    combine_into(state.canvas, *strip, x, strip->y0, [](std::uint8_t c, std::uint8_t p) {
      return c == STRIP_UNDERLAY ? STRIP_COLOUR : static_cast<std::uint8_t>(c | p);
    });
  }
  opening_palette_fade(state, level);
  ++game.opening_strip_frame;
  // Compared before it is incremented, so the frame numbered `last` is still drawn: 39 gives 40
  // frames.
  return cursor.frame_counter++ == last;
}

// One pan frame: the canvas cleared (its colours set at the first frame), two pictures OR-ed in at
// positions that depend on the counter, faded in and out over 32 frames.
template <typename Place>
bool pan_frame(EngineState& state, TimelineCursor& cursor, const DravoliPalette& colours, std::size_t first,
               std::size_t second, Place&& place) {
  const auto c = static_cast<std::int64_t>(cursor.frame_counter);
  IndexedImage& canvas = state.canvas;
  // Both pictures move and are OR-ed in, so the previous frame has to be wiped first.
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), canvas.fill);
  canvas.transparent = -1;
  if (c == 0) set_colours(canvas, colours);
  canvas.palette_count = 16;
  const auto& frames = dravoli_game(state).opening_frames;
  for (std::size_t slot : {first, second}) {
    // A picture that failed to load is left out, but the frame still counts, so the timing does
    // not change.
    if (!frames[slot]) continue;
    const auto [x, y] = place(slot == first, c, *frames[slot]);
    or_into(canvas, *frames[slot], x, y);
  }
  // Level c up to frame 15, then 32 - c: 16 at frame 16 and 1 at frame 31, the last.
  opening_palette_fade(state, static_cast<std::int32_t>(c < FULL_LEVEL ? c : 2 * FULL_LEVEL - c));
  return cursor.frame_counter++ == 31;
}

// The title picture with its two overlays, shared by the opening and the title. The opening shows
// the bare backdrop first (kind 2) and the title with kind 3; the title shows it all with `title_in`.
void push_title_screen(Timeline& steps, bool backdrop_first, TransitionKind title_in) {
  // The backdrop must be on the canvas before the overlays, which are drawn over it and add their
  // colours to its palette.
  steps.push_back(timeline_call(TimelineOp::CALL, dravoli_load_image_step, std::string("OP2_BACK.QKG")));
  if (backdrop_first) steps.push_back(timeline_step(TimelineOp::TRANSITION_IN, 0, 2));
  steps.push_back(timeline_call(TimelineOp::CALL, dravoli_palette_step));
  steps.push_back(timeline_call(TimelineOp::CALL, dravoli_overlay_step, std::string("TITLE.QKG")));
  steps.push_back(timeline_call(TimelineOp::CALL, dravoli_overlay_step, std::string("TITLE2.QKG")));
  steps.push_back(timeline_step(TimelineOp::TRANSITION_IN, 0, title_in));
  steps.push_back(timeline_step(TimelineOp::CLICK_WAIT));
  // Drawn over the finished title after the click wait, then brought in by its own transition.
  steps.push_back(timeline_call(TimelineOp::CALL, dravoli_overlay_step, std::string("TITLE2_.QKG")));
  steps.push_back(timeline_step(TimelineOp::TRANSITION_IN, 0, 3));
}

Timeline opening_timeline() {
  Timeline steps;
  // Must be the first step: it fills the slots and sets the strip counter to 0 for the steps
  // below.
  steps.push_back(timeline_call(TimelineOp::CALL, load_opening_frames));
  steps.push_back(timeline_step(TimelineOp::PLAY_MUSIC, OPENING_TRACK));
  steps.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, opening_strip_step));
  steps.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, opening_pan_step_a));
  steps.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, opening_strip_step));
  steps.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, opening_pan_step_b));
  // Unlike the two earlier strip parts, this one does not fade out, so the title follows a picture
  // at full brightness.
  steps.push_back(timeline_call(TimelineOp::CALL_EACH_FRAME, opening_strip_final_step));
  steps.push_back(timeline_step(TimelineOp::MARKER));
  push_title_screen(steps, true, 3);
  steps.push_back(timeline_call(TimelineOp::CALL, dravoli_free_opening_frames));
  steps.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
  return steps;
}

Timeline title_timeline() {
  Timeline steps;
  push_title_screen(steps, false, 6);
  steps.push_back(timeline_step(TimelineOp::END_SKIP_TARGET));
  return steps;
}

}  // namespace

// Given to the backdrop when it is loaded. The strip turns index 15, 0x221155, into index 3,
// 0x000011, so these two entries must keep their places.
const DravoliPalette OPENING_PALETTE = {rgb(0x330055), rgb(0x220033), rgb(0x110022), rgb(0x000011),
                                        rgb(0x9966BB), rgb(0x553377), rgb(0x553377), rgb(0x553377),
                                        rgb(0x7744AA), rgb(0x442266), rgb(0x442266), rgb(0x442266),
                                        rgb(0x552299), rgb(0x221155), rgb(0x221155), rgb(0x221155)};
// Laid out for OR-ed indices: the low two bits choose the cyan share and the high two the red.
// Index 6 is 2 | 4, and 0x008080 with 0xC00000 gives 0xC08080.
const DravoliPalette OPENING_PAN_PALETTE_A = {rgb(0x000000), rgb(0x00C0C0), rgb(0x008080), rgb(0x004040),
                                              rgb(0xC00000), rgb(0xC0C0C0), rgb(0xC08080), rgb(0xC04040),
                                              rgb(0x800000), rgb(0x80C0C0), rgb(0x808080), rgb(0x804040),
                                              rgb(0x400000), rgb(0x40C0C0), rgb(0x408080), rgb(0x404040)};
const DravoliPalette OPENING_PAN_PALETTE_B = {rgb(0x000000), rgb(0xC00000), rgb(0x800000), rgb(0x400000),
                                              rgb(0x0060C0), rgb(0xC060C0), rgb(0x4060C0), rgb(0x8060C0),
                                              rgb(0x004080), rgb(0xC04080), rgb(0x804080), rgb(0x404080),
                                              rgb(0x002040), rgb(0xC02040), rgb(0x802040), rgb(0x402040)};

FlowCode dravoli_logo(EngineState& state) { return run_maker_logo(state); }

FlowCode dravoli_opening_and_title(EngineState& state) {
  // A run that was aborted before its freeing step leaves pictures in the slots; they are dropped
  // here.
  for (auto& slot : dravoli_game(state).opening_frames) slot.reset();
  // The logo fades out to level 0, and the title comes in by a cut and a dissolve, which show the
  // canvas at the current level: start at full brightness (the animation sets its own levels).
  state.fade_level = FULL_LEVEL;
  const FlowCode r = run_timeline(state, opening_timeline());
  if (!r.goes_on()) return r;
  const FlowCode menu = dravoli_run_title_menu(state);
  if (!menu.goes_on()) return menu;
  // Reached only when the menu goes on; the screen is then closed before the caller continues.
  return transition_out(state, CLOSE_TRANSITION);
}

FlowCode dravoli_title(EngineState& state) {
  const FlowCode r = run_timeline(state, title_timeline());
  if (!r.goes_on()) return r;
  // No closing transition here, unlike after the opening: the menu's code is returned as it is.
  return dravoli_run_title_menu(state);
}

// Unpacks a four-byte little-endian length followed by LZSS data into an image of the given size.
// Negative sizes count as 0, and data of four bytes or fewer leaves the pixels as image_new made
// them. No palette is read, so the colours must come from the canvas.
IndexedImage decode_sdt_frame(std::span<const std::uint8_t> bytes, std::int32_t w, std::int32_t h) {
  const std::int32_t width = std::max(w, 0);
  const std::int32_t height = std::max(h, 0);
  IndexedImage image = image_new(width, height);
  std::uint64_t size = 0;
  // For a full 336 by 400 frame the length is 134400, or 0x20D00, stored as 00 0D 02 00.
  for (std::size_t i = 0; i < 4 && i < bytes.size(); ++i) size |= std::uint64_t{bytes[i]} << (8 * i);
  // The length comes from the file, so it is cut to the pixel count to keep the unpacking inside
  // the image. A shorter length leaves the remaining pixels untouched.
  const std::uint64_t filled = std::min<std::uint64_t>(size, image.pixels.size());
  if (bytes.size() > 4) {
    lzss_decompress(bytes.subspan(4), std::span<std::uint8_t>(image.pixels.data(), static_cast<std::size_t>(filled)));
  }
  // Stored bottom row first.
  const auto row = static_cast<std::ptrdiff_t>(width);
  // Swaps rows from both ends towards the middle: with 400 rows, 0 with 399 up to 199 with 200. In
  // an odd height the middle row stays put.
  for (std::int32_t i = 0; i < height / 2; ++i) {
    std::swap_ranges(image.pixels.begin() + i * row, image.pixels.begin() + (i + 1) * row,
                     image.pixels.begin() + (height - 1 - i) * row);
  }
  return image;
}

// A file that is missing or cannot be extracted is logged and gives nullopt. The caller stores
// that as an empty slot, which the drawing steps pass over, so the animation still runs.
std::optional<IndexedImage> load_sdt(EngineState& state, std::string_view name, std::int32_t w, std::int32_t h) {
  const auto index = vuskpack_find(state.main_archive, name);
  if (!index) {
    log_fmt(1, "can't find image:{}", name);
    return std::nullopt;
  }
  const auto bytes = vuskpack_read(state.main_archive, *index);
  if (!bytes) {
    log_fmt(1, "can't extract image:{}", name);
    return std::nullopt;
  }
  return decode_sdt_frame(*bytes, w, h);
}

// Shows one finished frame: the colours at `level`, then the pixels, then the present that puts
// both on screen. The canvas must be fully drawn before this is called.
void opening_palette_fade(EngineState& state, std::int32_t level) {
  display_load_palette(state.display, state.canvas, level);
  display_put_image(state.display, state.canvas);
  display_present(state.display);
}

TimelineStepResult load_opening_frames(EngineState& state, TimelineCursor&, const TimelineArg&, const TimelineArg&) {
  DravoliGameState& game = dravoli_game(state);
  for (std::size_t slot = 0; slot < OPENING_FRAME_SLOTS; ++slot) {
    const FrameSource& source = FRAME_SOURCES[slot];
    // The backdrop slot is a QKG picture and goes through the general loader; the rest need the
    // sizes in the table.
    game.opening_frames[slot] =
        slot == BACKDROP_SLOT ? load_image(state, source.name) : load_sdt(state, source.name, source.w, source.h);
  }
  game.opening_strip_frame = 0;
  // Recoloured once here, so strip_frame can put it on the canvas every frame without setting
  // colours again.
  if (auto& backdrop = game.opening_frames[BACKDROP_SLOT]) set_colours(*backdrop, OPENING_PALETTE);
  return DONE;
}

TimelineStepResult opening_strip_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                      const TimelineArg&) {
  const auto c = static_cast<std::int32_t>(cursor.frame_counter);
  // Rises from 0 to 15, holds 16 for frames 16 to 24, then falls as 40 - c: 15 at frame 25 and 1
  // at frame 39.
  const std::int32_t level = c < FULL_LEVEL ? c : (c <= 24 ? FULL_LEVEL : 40 - c);
  return strip_frame(state, cursor, level, 39) ? DONE : NOT_DONE;
}

TimelineStepResult opening_strip_final_step(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                            const TimelineArg&) {
  // Rises to 16 by frame 16 and stays there through frame 80, 81 frames in all.
  const auto level = static_cast<std::int32_t>(std::min<std::uint32_t>(cursor.frame_counter, FULL_LEVEL));
  return strip_frame(state, cursor, level, 80) ? DONE : NOT_DONE;
}

TimelineStepResult opening_pan_step_a(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                      const TimelineArg&) {
  // Slot 0 moves left from 432 pixels right of its place, slot 1 down from 128 pixels above.
  const bool done = pan_frame(state, cursor, OPENING_PAN_PALETTE_A, 0, 1,
                              [](bool first, std::int64_t c, const IndexedImage& p) {
                                // Slot 0 goes from x0 + 432 to x0 + 308 at frame 31, and slot 1
                                // from y0 - 128 to y0 - 4. The braces widen the still coordinate
                                // to 64 bits, since both branches must give the same pair type.
                                return first ? std::pair{p.x0 + 432 - PAN_SPEED * c, std::int64_t{p.y0}}
                                             : std::pair{std::int64_t{p.x0}, p.y0 - 128 + PAN_SPEED * c};
                              });
  return done ? DONE : NOT_DONE;
}

TimelineStepResult opening_pan_step_b(EngineState& state, TimelineCursor& cursor, const TimelineArg&,
                                      const TimelineArg&) {
  // Slot 2 moves down 192 pixels right of its place, slot 3 right from 128 pixels left of it.
  const bool done = pan_frame(state, cursor, OPENING_PAN_PALETTE_B, 2, 3,
                              [](bool first, std::int64_t c, const IndexedImage& p) {
                                // Both moving coordinates start 128 pixels short and are still 4
                                // short at frame 31, when the fade is down to level 1.
                                return first ? std::pair{std::int64_t{p.x0} + 192, p.y0 - 128 + PAN_SPEED * c}
                                             : std::pair{p.x0 - 128 + PAN_SPEED * c, std::int64_t{p.y0}};
                              });
  return done ? DONE : NOT_DONE;
}

TimelineStepResult dravoli_free_opening_frames(EngineState& state, TimelineCursor&, const TimelineArg&,
                                               const TimelineArg&) {
  // Resetting an empty slot does nothing, so this is fine even when some pictures failed to load.
  for (auto& slot : dravoli_game(state).opening_frames) slot.reset();
  return DONE;
}

TimelineStepResult dravoli_load_image_step(EngineState& state, TimelineCursor&, const TimelineArg& first,
                                           const TimelineArg&) {
  // Put on the canvas rather than swapped in, so that a picture of another size cannot change the
  // canvas's size for the rest of the game; a full-screen picture replaces it whole.
  if (const auto picture = load_image(state, timeline_text(first))) {
    image_put_on_canvas(*picture, state.canvas, state.canvas.fill);
  }
  return DONE;
}

TimelineStepResult dravoli_palette_step(EngineState& state, TimelineCursor&, const TimelineArg&, const TimelineArg&) {
  // Loads the colours only; nothing is drawn or presented until the transition that follows.
  display_load_palette(state.display, state.canvas, FULL_LEVEL);
  return DONE;
}

TimelineStepResult dravoli_overlay_step(EngineState& state, TimelineCursor&, const TimelineArg& first,
                                        const TimelineArg&) {
  // The text entries are reserved only once the picture is loaded, so a missing overlay leaves the
  // palette alone. Reserving has to come before the blit, which would otherwise put the overlay's
  // colours in entries 16 and 17.
  if (const auto picture = load_image(state, timeline_text(first))) {
    reserve_text_colours(state.canvas);
    image_blit_remapped(*picture, state.canvas, 0, 0);
  }
  return DONE;
}

}  // namespace kovra
