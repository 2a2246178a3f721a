#include "YouTube/ManualDownloadsStore.h"

#include "Audio/YouTubeAudioEngine.h"

ManualDownloadsStore::ManualDownloadsStore(QObject *parent)
    : QObject(parent)
    , m_engine(new YouTubeAudioEngine(this))
{
}

ManualDownloadsStore::~ManualDownloadsStore() = default;
