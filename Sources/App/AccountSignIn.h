#pragma once

#include <QObject>

#include <QCoroTask>

#include "Models/AccountSession.h"
#include "Platform/KeyringStatus.h"

// The DJ's sign-in on this machine, which every main window follows. A sign-in
// made in one window stores the account and shows its home in every window on
// the sign-in flow; a sign-out (the DJ's "Log out", or "Sign in again" after the
// service ended the session) forgets the account on this machine and shows the
// sign-in flow in every window, closing the consoles open in them.
//
// signOut() is the one place that lets go of what the app keeps of an account.
//
// Owner: shared() is the process's one, a child of the application object.
// Thread: GUI thread only. The service's logout call runs to its end whatever
// goes meanwhile.
class AccountSignIn final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AccountSignIn)

public:
    static AccountSignIn *shared();

    // A sign-in from a window's sign-in flow: stored (a failed save is ignored;
    // the windows go on with the account in memory), then signedIn().
    void signIn(const AccountSession &account);
    // Forgets `account` and its session cookie on this machine; once the keyring
    // has let go of it, lets the hub go of it, has every window show the sign-in
    // flow (signedOut()), removes what the app kept of the account's events, and
    // then logs out at the service (whatever the outcome; the cookie stays in
    // memory for that call only). When the keyring keeps the account (locked, not
    // answering, refusing), nothing changes but signOutFailed(). A sign-out asked
    // for while one is under way is that one.
    void signOut(const AccountSession &account);
    // A stored account read only after the first window opened on the sign-in
    // flow (a slow keyring): every window on that flow shows its home.
    void restoreStored(const AccountSession &account);

    bool isSigningOut() const { return m_signingOut; }

Q_SIGNALS:
    // Every window on the sign-in flow shows the home of `account`.
    void signedIn(const AccountSession &account);
    // Every window shows the sign-in flow.
    void signedOut();
    // A sign-out began (true) or ended either way (false).
    void signingOutChanged(bool signingOut);
    // The keyring still holds the account: the DJ is still signed in on this machine.
    void signOutFailed(KeyringStatus::Trouble trouble);

private:
    explicit AccountSignIn(QObject *parent);
    QCoro::Task<> signOutOnceForgotten(AccountSession account);
    static QCoro::Task<> logOutAtService(AccountSession account);

    bool m_signingOut = false;
    bool m_changedSinceStart = false;
};
