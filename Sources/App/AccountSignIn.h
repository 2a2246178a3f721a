#pragma once

#include <optional>

#include <QObject>

#include <QCoroTask>

#include "Models/AccountSession.h"
#include "Platform/KeyringStatus.h"
#include "Platform/SecretStore.h"

// The DJ's sign-in on this machine, which every main window follows. A sign-in
// made in one window stores the account and shows its home in every window on
// the sign-in flow; a change to the account (its name, its picture) reaches
// every window showing it; a sign-out (the DJ's "Log out", or "Sign in again" after the
// service ended the session) forgets the account on this machine and shows the
// sign-in flow in every window, closing the consoles open in them.
//
// A "Log out" lets go of what the app keeps of the account (its events'
// records and owed announcements, its downloads, the Downloads copies it
// remembers). After "Sign in again" all that waits for the next sign-in: the
// same account finds it as it was, another account's sign-in lets go of it.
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
    // A change to the signed-in account (its name, its picture) made in one
    // window: stored (refused once its sign-out has begun), then accountUpdated(),
    // so no window shows, or later writes back, an older copy.
    void update(const AccountSession &account);
    // Forgets `account` and its session cookie on this machine; once the keyring
    // has let go of it, lets the hub go of it, has every window show the sign-in
    // flow (signedOut()), removes what the app kept of the account's events, and
    // then logs out at the service (whatever the outcome; the cookie stays in
    // memory for that call only). When the keyring keeps the account (locked, not
    // answering, refusing), nothing changes but signOutFailed(). A keyring that
    // answers only after its time limit has the last word: once it has let go of
    // the account after all, the sign-out goes through as above; when it refused,
    // signOutFailed() says so. A sign-in or sign-out asked for meanwhile is newer
    // than that answer. A sign-out asked for while one is under way is that one.
    void signOut(const AccountSession &account);
    // "Sign in again" after the service ended the session: the same as signOut(),
    // except that what the app kept of the account waits for the next sign-in.
    void endSession(const AccountSession &account);
    // The account whose session ended, until the next sign-in.
    const std::optional<AccountSession> &endedSession() const { return m_ended; }
    // At start, the keyring holding no account: what the app kept of one goes,
    // as a sign-out that a quit cut short (in its keyring wait) would have let go
    // of it.
    void forgetLeftRecords();
    // A stored account read only after the first window opened on the sign-in
    // flow (a slow keyring): every window on that flow shows its home.
    void restoreStored(const AccountSession &account);

    bool isSigningOut() const { return m_signingOut; }
    // The account a sign-out under way is leaving: the windows show its home
    // until the keyring has let go of it, and so does a window opened meanwhile.
    const std::optional<AccountSession> &leaving() const { return m_leaving; }

Q_SIGNALS:
    // Every window on the sign-in flow shows the home of `account`.
    void signedIn(const AccountSession &account);
    // Every window showing `account` (the same account key) takes this copy.
    void accountUpdated(const AccountSession &account);
    // Every window shows the sign-in flow.
    void signedOut();
    // A sign-out began (true) or ended either way (false).
    void signingOutChanged(bool signingOut);
    // The keyring still holds the account: the DJ is still signed in on this machine.
    void signOutFailed(KeyringStatus::Trouble trouble);

private:
    explicit AccountSignIn(QObject *parent);
    void leave(const AccountSession &account, bool keepRecords);
    QCoro::Task<> signOutOnceForgotten(AccountSession account, bool keepRecords);
    QCoro::Task<> followLateRemoval(AccountSession account, bool keepRecords, QFuture<SecretStore::Written> late);
    void finishSignOut(const AccountSession &account, bool keepRecords);
    static void forgetRecords();
    static QCoro::Task<> logOutAtService(AccountSession account);

    bool m_signingOut = false;
    std::optional<AccountSession> m_leaving;
    std::optional<AccountSession> m_ended;
    bool m_changedSinceStart = false;
    quint64 m_changes = 0; // sign-ins and sign-outs asked for
};
