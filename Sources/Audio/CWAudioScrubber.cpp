#include "Audio/CWAudioScrubber.h"
