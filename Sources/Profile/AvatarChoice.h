#pragma once

#include <optional>

#include <QObject>
#include <QString>

#include "Profile/AvatarPhotoCropItem.h"
#include "Profile/AvatarPreference.h"

class ProfilePhotoPicker;
class ProfilePhotoCropView;
class QWidget;

// The profile picture being chosen on a screen that offers the portraits and a
// photo (the welcome step, the portrait browser): the portrait's seed, the
// cropped photo that is used instead while there is one, and the message under
// the picture. A picked portrait ends the photo; a cropped photo starts it. A
// photo that cannot be read sets the message, one that can clears it.
//
// Owner: the host widget, its parent; the file chooser and the crop sheet open
// over it. Thread: GUI.
class AvatarChoice final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvatarChoice)

public:
    AvatarChoice(AvatarPreference initial, QWidget *host);
    ~AvatarChoice() override;

    const AvatarPreference &preference() const { return m_preference; }
    const QString &seed() const { return m_preference.seed; }
    const std::optional<QString> &photoFilename() const { return m_preference.photoFilename; }
    const std::optional<QString> &errorMessage() const { return m_errorMessage; }

    // A portrait's action: its seed becomes the choice and a photo is no longer used.
    void pickPortrait(const QString &seed);
    void setPreference(const AvatarPreference &preference);
    // The host's own message (a save that failed), or none.
    void setErrorMessage(const std::optional<QString> &message);

    // Opens the file chooser for a picture.
    void choosePhoto();
    // Reads a picked file off the GUI thread, then opens the crop sheet.
    void importPhoto(const QString &path);
    std::optional<AvatarPhotoCropItem> pendingPhotoCrop() const;
    ProfilePhotoCropView *cropView() const;

Q_SIGNALS:
    // The seed, the photo or the message changed.
    void changed();
    // An import ended: the crop sheet opened or the message is shown.
    void photoImportFinished();

private:
    AvatarPreference m_preference;
    std::optional<QString> m_errorMessage;
    ProfilePhotoPicker *m_photoPicker;
};
