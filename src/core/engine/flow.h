#pragma once
// Control flow of a running game: every wait, step, menu and sequence returns a FlowCode, and a
// menu returns a MenuResult. Faults are exceptions of one type; flow never is.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kovra {

/// One byte: 255 goes on; any other value is an abort code that every caller returns upward at
/// once. At the top level 0 starts a new run from the save point, 1 goes to the title, anything
/// else ends the game.
class [[nodiscard]] FlowCode {
 public:
  constexpr explicit FlowCode(std::uint8_t code) : code_(code) {}
  constexpr std::uint8_t code() const { return code_; }
  /// True for 255, the only value that lets the caller go on.
  constexpr bool goes_on() const { return code_ == 255; }
  constexpr bool operator==(const FlowCode&) const = default;

 private:
  std::uint8_t code_;
};

inline constexpr FlowCode FLOW_GO_ON{255};
inline constexpr FlowCode FLOW_NEW_RUN{0};  ///< run again from the save point
inline constexpr FlowCode FLOW_TITLE{1};    ///< back to the title
inline constexpr FlowCode FLOW_STOP{2};     ///< the host stopped the engine, or leave was sent

/// One 64-bit word: bit 0 set = abort with the FlowCode in bits 8-15; bit 0 clear = a signed
/// 32-bit value in bits 32-63 (bits 1-31 carry nothing). From a choice callback the value 0 asks
/// for the same menu again.
class [[nodiscard]] MenuResult {
 public:
  constexpr explicit MenuResult(std::uint64_t bits) : bits_(bits) {}
  static constexpr MenuResult of_value(std::int32_t value) {
    return MenuResult(static_cast<std::uint64_t>(static_cast<std::uint32_t>(value)) << 32);
  }
  static constexpr MenuResult of_abort(FlowCode code) {
    return MenuResult((static_cast<std::uint64_t>(code.code()) << 8) | 1u);
  }
  constexpr std::uint64_t bits() const { return bits_; }
  constexpr bool is_abort() const { return (bits_ & 1u) != 0; }
  /// The abort code; meaningful only when is_abort().
  constexpr FlowCode flow() const { return FlowCode(static_cast<std::uint8_t>(bits_ >> 8)); }
  /// The value; meaningful only when !is_abort().
  constexpr std::int32_t value() const { return static_cast<std::int32_t>(bits_ >> 32); }
  constexpr bool operator==(const MenuResult&) const = default;

 private:
  std::uint64_t bits_;
};

/// The one fault type of the engine: raised for a broken invariant or a resource without which the
/// game cannot go on (a scenario file that cannot be loaded). run_engine catches it and reports it
/// through the fault handler; it never reaches the host.
class EngineFault : public std::runtime_error {
 public:
  explicit EngineFault(const std::string& message) : std::runtime_error(message) {}
};

/// The host's stop, met by a script running without frames, deep inside an interpreter where no
/// FlowCode can carry it up. run_engine ends the game as after a stop at a frame, not as a fault.
class EngineStopped : public EngineFault {
 public:
  EngineStopped() : EngineFault("the host stopped the engine") {}
};

}  // namespace kovra
