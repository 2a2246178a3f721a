#include "Profile/ProfilePhotoPicker.h"

#include <QDialog>
#include <QFileDialog>
#include <QStandardPaths>
#include <QVBoxLayout>

#include "Desktop/WindowPlacement.h"
#include "Profile/AvatarPhotoDecoder.h"
#include "Profile/AvatarPhotoStore.h"
#include "Profile/ProfilePhotoCropView.h"

namespace {

constexpr qreal kCropViewportSide = 280;

} // namespace

ProfilePhotoPicker::ProfilePhotoPicker(QWidget *host)
    : QObject(host)
    , m_host(host)
{}

ProfilePhotoPicker::~ProfilePhotoPicker()
{
    stopImport();
    closeCropSheet();
}

ProfilePhotoCropView *ProfilePhotoPicker::cropView() const
{
    return m_cropView;
}

void ProfilePhotoPicker::choosePhoto()
{
    auto *dialog = new QFileDialog(m_host->window(), tr("Choose a photo"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   tr("Images (%1)").arg(AvatarPhotoDecoder::filePatterns().join(u' ')));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::fileSelected, this, &ProfilePhotoPicker::importPhoto);
    dialog->open();
}

void ProfilePhotoPicker::importPhoto(const QString &path)
{
    if (path.isEmpty())
        return;
    stopImport();
    m_importStop = std::make_shared<std::atomic<bool>>(false);
    runImport(path, ++m_importGeneration, m_importStop);
}

void ProfilePhotoPicker::stopImport()
{
    if (m_importStop)
        *m_importStop = true;
    m_importStop.reset();
}

QCoro::Task<> ProfilePhotoPicker::runImport(QString path, int generation, std::shared_ptr<const std::atomic<bool>> stop)
{
    QPointer<ProfilePhotoPicker> self(this);
    const AvatarPhotoStore::Result<QImage> imported = co_await AvatarPhotoStore::importImage(path, std::move(stop));
    if (!self || generation != m_importGeneration)
        co_return;
    if (!imported.ok()) {
        Q_EMIT importFailed(imported.error().description);
        if (self)
            Q_EMIT importFinished();
        co_return;
    }
    m_pendingPhotoCrop = AvatarPhotoCropItem::make(imported.value());
    Q_EMIT importSucceeded();
    if (!self)
        co_return;
    showCropSheet();
    Q_EMIT importFinished();
}

void ProfilePhotoPicker::showCropSheet()
{
    closeCropSheet();
    if (!m_pendingPhotoCrop)
        return;
    // Each import is a fresh sheet with fresh framing.
    auto *dialog = new QDialog(m_host, Qt::Dialog);
    dialog->setWindowTitle(tr("Crop profile photo"));
    WindowPlacement::makeSheet(dialog);
    auto *dialogLayout = new QVBoxLayout(dialog);
    dialogLayout->setContentsMargins(0, 0, 0, 0);
    // The dialog follows the sheet, which grows when a long message needs room.
    dialogLayout->setSizeConstraint(QLayout::SetFixedSize);
    auto *crop = new ProfilePhotoCropView(
        m_pendingPhotoCrop->image,
        [this] {
            m_pendingPhotoCrop.reset();
            closeCropSheet();
        },
        [this](const QString &filename) {
            m_pendingPhotoCrop.reset();
            closeCropSheet();
            Q_EMIT photoCropped(filename);
        },
        kCropViewportSide, dialog);
    dialogLayout->addWidget(crop);
    // Closing the window itself counts as cancelling; Escape reaches the sheet's
    // close button first.
    connect(dialog, &QDialog::rejected, this, [this] {
        m_pendingPhotoCrop.reset();
        closeCropSheet();
    });
    m_cropDialog = dialog;
    m_cropView = crop;
    dialog->show();
}

void ProfilePhotoPicker::closeCropSheet()
{
    if (!m_cropDialog)
        return;
    QDialog *dialog = m_cropDialog;
    m_cropDialog = nullptr;
    m_cropView = nullptr;
    dialog->hide();
    // Deleted later: the sheet may be inside its own callback.
    dialog->deleteLater();
}
