#pragma once
// The engine state document ("pellisket.engine_state.v1") that the host reads: the running game
// and the runtime around it, from the freshest snapshot that can be had within 200 ms.

#include <cstdint>
#include <span>

#include "core/engine/engine_types.h"
#include "plugin/json_text.h"

namespace kovra {

struct EngineRuntime;

/// The whole document. The caller holds the runtime's state_lock; may wait up to 200 ms for the
/// engine to answer. Never fails: what cannot be read takes its fallback value.
Json build_state_document(EngineRuntime& runtime, std::uint64_t frames_played);

/// The "atomic_progress" object of a progress record (read once, without a lock).
Json step_context_json(const StepProgress& progress);

/// One object per recent op (at most 64), with its script file name for the game.
Json script_location_json(GameKind game, std::span<const RecentOp> ops);

}  // namespace kovra
