#include "YouTube/YouTubeBrowserView.h"

#include <QLabel>
#include <QVBoxLayout>

YouTubeBrowserView::YouTubeBrowserView(ManualDownloadsStore *downloads, QWidget *parent)
    : QWidget(parent)
    , m_downloads(downloads)
{
    auto *layout = new QVBoxLayout(this);
    auto *note = new QLabel(tr("Find a track on YouTube and save it as an MP3."), this);
    layout->addStretch();
    layout->addWidget(note, 0, Qt::AlignHCenter);
    layout->addStretch();
}
