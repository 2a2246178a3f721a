#pragma once

#include "Audio/AudioEngineError.h"
#include "Foundation/Result.h"

// The outcome of an audio-engine operation: a value or the error to show.
template <typename T, typename E = AudioEngineError>
using AudioResult = Result<T, E>;
