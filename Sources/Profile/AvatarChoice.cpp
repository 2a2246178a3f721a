/*
 * Holds the picture choice and passes photo work to the picker, whose signals come back here: a
 * crop sets the file name, a failure sets the message, a success clears it. Each of these emits
 * changed(), even when the new value equals the old.
 */
#include "Profile/AvatarChoice.h"

#include <QWidget>

#include "Profile/ProfilePhotoPicker.h"

AvatarChoice::AvatarChoice(AvatarPreference initial, QWidget *host)
    : QObject(host)
    , m_preference(std::move(initial))
    , m_photoPicker(new ProfilePhotoPicker(host))
{
    connect(m_photoPicker, &ProfilePhotoPicker::importFailed, this,
            [this](const QString &description) { setErrorMessage(description); });
    connect(m_photoPicker, &ProfilePhotoPicker::importSucceeded, this, [this] { setErrorMessage(std::nullopt); });
    connect(m_photoPicker, &ProfilePhotoPicker::photoCropped, this, [this](const QString &filename) {
        // Only the file name is replaced; the seed chosen earlier is kept.
        m_preference.photoFilename = filename;
        Q_EMIT changed();
    });
    connect(m_photoPicker, &ProfilePhotoPicker::importFinished, this, &AvatarChoice::photoImportFinished);
}

AvatarChoice::~AvatarChoice() = default;

void AvatarChoice::pickPortrait(const QString &seed)
{
    // The empty photo name ends the photo's use; the message stays as it was.
    setPreference({seed, std::nullopt});
}

void AvatarChoice::setPreference(const AvatarPreference &preference)
{
    m_preference = preference;
    Q_EMIT changed();
}

void AvatarChoice::setErrorMessage(const std::optional<QString> &message)
{
    // The preference is untouched, so a failed import keeps the earlier picture.
    m_errorMessage = message;
    Q_EMIT changed();
}

void AvatarChoice::choosePhoto()
{
    m_photoPicker->choosePhoto();
}

void AvatarChoice::importPhoto(const QString &path)
{
    m_photoPicker->importPhoto(path);
}

std::optional<AvatarPhotoCropItem> AvatarChoice::pendingPhotoCrop() const
{
    return m_photoPicker->pendingPhotoCrop();
}

ProfilePhotoCropView *AvatarChoice::cropView() const
{
    return m_photoPicker->cropView();
}
