#pragma once
// The audio decoding facility built on FFmpeg's libavformat and libavcodec: Ogg Vorbis, MP3, FLAC
// and WAV among others. Rate conversion is not done here (see resampler.h).

#include <memory>

#include "audio/audio_decoder.h"

namespace kovra {

/// The process-wide FFmpeg facility; stateless, safe to share between threads.
std::shared_ptr<const AudioFacility> ffmpeg_audio_facility();

}  // namespace kovra
