#pragma once

#include <QAbstractButton>

class AccountAvatarView;

// The profile sheet's picture button: the account's avatar with a camera
// badge at its foot. Pressing it is the way to change the picture.
// Owner: the profile sheet. Thread: GUI.
class ProfileAvatarButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProfileAvatarButton)

public:
    // The side the avatar is drawn at.
    static constexpr qreal kAvatarSize = 74;

    // Takes `avatar` as its child; it does not take the pointer's clicks.
    ProfileAvatarButton(AccountAvatarView *avatar, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
