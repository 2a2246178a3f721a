#include "Audio/AudioDownloadProgressView.h"
