#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

#include "Models/AccountSession.h"
#include "Models/AccountModels.h"

class NewSessionView;
class QDialog;
class QWidget;
struct AvatarPreference;

// The sheets the events home opens over itself: the new-event form, an event's
// summary, its table cards and the profile, one of each at a time. Each sheet
// starts from the account the home has when it opens. A sheet that closes
// hands the keyboard back to the window and says so (`closed`): an event may
// have ended meanwhile.
//
// Owner: the home, whose children the sheets are. Thread: GUI thread.
// Cancellation: the sheets close with the home; a create or a save that
// answers after the sheets are gone is dropped.
class HomeSheets final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeSheets)

public:
    struct Hooks {
        std::function<void(const CreateSessionResult &)> created;
        std::function<void(const AvatarPreference &)> avatarChanged;
        std::function<void(const QString &)> nameSaved;
        std::function<void()> logout;
        std::function<void()> closed;
    };

    HomeSheets(QWidget *home, std::function<AccountSession()> account, Hooks hooks);

    // The sheets now open, if any.
    NewSessionView *newSession() const;
    QDialog *summary() const;
    QDialog *tableCards() const;

    // For the new-event sheet's placement choice, now and when it opens.
    void setReducedMotion(bool reduced);

    // Raises the new-event sheet if it is open.
    void showNewSession();
    // Closes the new-event sheet (its event was created).
    void closeNewSession();
    // Replace the summary or the table cards open for another event.
    void showSummary(const SessionSummary &session);
    void showTableCards(const SessionSummary &session);
    void showProfile();

private:
    void watch(QDialog *sheet);

    QWidget *m_home;
    std::function<AccountSession()> m_account;
    Hooks m_hooks;
    bool m_reducedMotion = false;
    QPointer<NewSessionView> m_newSession;
    QPointer<QDialog> m_summary;
    QPointer<QDialog> m_tableCards;
    QPointer<QDialog> m_profile;
};
