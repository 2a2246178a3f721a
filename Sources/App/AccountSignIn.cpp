#include "App/AccountSignIn.h"

#include <QCoreApplication>
#include <QPointer>

#include <QCoroFuture>

#include "Audio/AudioDownloadCoordinator.h"
#include "Audio/DownloadsCopy.h"
#include "Auth/AccountStore.h"
#include "Console/ConsoleSettingsWriter.h"
#include "Console/LiveRequestsHub.h"
#include "Networking/AccountClient.h"
#include "Profile/AvatarPreferenceStore.h"

namespace {
QPointer<AccountSignIn> s_shared;
}

AccountSignIn *AccountSignIn::shared()
{
    if (!s_shared)
        s_shared = new AccountSignIn(QCoreApplication::instance());
    return s_shared;
}

AccountSignIn::AccountSignIn(QObject *parent)
    : QObject(parent)
{}

void AccountSignIn::signIn(const AccountSession &signingIn)
{
    // A copy: the windows the signal moves may hold the caller's.
    const AccountSession account = signingIn;
    m_changedSinceStart = true;
    ++m_changes;
    // What waited since a session ended is another account's.
    if (const std::optional<AccountSession> ended = std::exchange(m_ended, std::nullopt);
        ended && ended->accountKey != account.accountKey)
        forgetRecords();
    AccountStore::shared().save(account);
    Q_EMIT signedIn(account);
}

void AccountSignIn::update(const AccountSession &changed)
{
    // A copy: the windows the signal moves may hold the caller's.
    const AccountSession account = changed;
    AccountStore::shared().update(account);
    Q_EMIT accountUpdated(account);
}

void AccountSignIn::signOut(const AccountSession &leaving)
{
    leave(leaving, false);
}

void AccountSignIn::endSession(const AccountSession &leaving)
{
    leave(leaving, true);
}

void AccountSignIn::leave(const AccountSession &leaving, bool keepRecords)
{
    if (m_signingOut)
        return;
    m_signingOut = true;
    m_leaving = leaving;
    m_changedSinceStart = true;
    ++m_changes;
    Q_EMIT signingOutChanged(true);
    // A copy: the account may live in a window's state, which changes meanwhile.
    signOutOnceForgotten(leaving, keepRecords);
}

void AccountSignIn::restoreStored(const AccountSession &account)
{
    // A sign-in or sign-out made meanwhile is newer than what the keyring held.
    if (m_changedSinceStart)
        return;
    LiveRequestsHub::shared()->setStoredAccount(account);
    Q_EMIT signedIn(account);
}

QCoro::Task<> AccountSignIn::signOutOnceForgotten(AccountSession account, bool keepRecords)
{
    QPointer<AccountSignIn> self(this);
    // Forgotten on this machine first, so a quit at any moment from here on
    // leaves the DJ signed out: the keyring item's removal and the session
    // cookie's leaving the stored cookies are asked for before the first wait.
    AccountStore::Cleared cleared = co_await AccountStore::shared().clear(account.baseURL, account.accountKey);
    if (!self)
        co_return;
    m_signingOut = false;
    m_leaving.reset();
    Q_EMIT signingOutChanged(false);
    if (cleared.trouble != KeyringStatus::Trouble::none) {
        // Still stored: showing the DJ signed out would be untrue after a relaunch.
        Q_EMIT signOutFailed(cleared.trouble);
        if (cleared.late)
            followLateRemoval(account, keepRecords, std::move(*cleared.late));
        co_return;
    }
    finishSignOut(account, keepRecords);
}

QCoro::Task<> AccountSignIn::followLateRemoval(AccountSession account, bool keepRecords,
                                               QFuture<SecretStore::Written> late)
{
    QPointer<AccountSignIn> self(this);
    const quint64 changes = m_changes;
    const SecretStore::Written removed = co_await late;
    if (!self || m_changes != changes)
        co_return;
    if (!removed.ok) {
        Q_EMIT signOutFailed(removed.trouble);
        co_return;
    }
    // Gone after all: what the app shows follows what the keyring did.
    AccountStore::shared().forgetAfterAll(account.baseURL, account.accountKey);
    finishSignOut(account, keepRecords);
}

void AccountSignIn::finishSignOut(const AccountSession &account, bool keepRecords)
{
    // The account first: nothing fetched for it from here on is applied.
    LiveRequestsHub::shared()->setAccount(std::nullopt);
    LiveRequestsHub::shared()->removeAllEvents();
    // Before the windows' sign-in flows are built: they offer its address.
    if (keepRecords)
        m_ended = account;
    // Every window leaves the account: the consoles open in them stop now, and
    // write nothing of their events after the removal below.
    Q_EMIT signedOut();
    // Its picture choice stays, for its next sign-in, but under no address.
    AvatarPreferenceStore::forgetAddresses();
    if (!keepRecords)
        forgetRecords();
    // The service is told last; its answer changes nothing for the DJ.
    logOutAtService(account);
}

void AccountSignIn::forgetLeftRecords()
{
    // Nothing runs for an account yet: only what the settings hold.
    ConsoleSettingsWriter::removeAllEvents();
    DownloadsCopy::forgetAll();
    AvatarPreferenceStore::forgetAddresses();
}

void AccountSignIn::forgetRecords()
{
    // What the app kept of the account: its events' states, counts and owed
    // announcements, and the Downloads copies remembered for its guests' songs
    // (named by their titles; the files stay). Its downloads stop; those the DJ
    // started by hand in the browser window go on.
    ConsoleSettingsWriter::removeAllEvents();
    AudioDownloadCoordinator::shared().cancelAccountDownloads();
    DownloadsCopy::forgetAll();
}

QCoro::Task<> AccountSignIn::logOutAtService(AccountSession account)
{
    const AccountClient client(account.baseURL);
    const ServiceBodyResult ignored = co_await client.logout();
    Q_UNUSED(ignored);
    // The cookie was kept in memory for this one call only.
    AccountStore::shared().releaseSessionCookie(account.baseURL);
}
