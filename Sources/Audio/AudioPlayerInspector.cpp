#include "Audio/AudioPlayerInspector.h"
