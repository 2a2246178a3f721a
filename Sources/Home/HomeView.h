#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "Platform/KeyringStatus.h"
#include "Models/AccountSession.h"
#include "Home/EventListModel.h"
#include "Foundation/AppClock.h"
#include "Models/AccountModels.h"
#include "Pairing/PairedSession.h"

class AudioReactiveParticleField;
class EventSplitAlarm;
class HomeSheets;
class HomeTrayLink;
class NewSessionView;
class ProfileOrbButton;
class QDialog;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;
class SleepMonitor;

// The signed-in events home: the DJ's live and recent events, the new-event
// sheet, summaries and table cards, and the profile orb. It hands the root a
// PairedSession to open a console, an updated account, or a sign-out request.
//
// When the service no longer knows the account's session (SessionEndMonitor),
// the home says so in place of the list, with "Sign in again", which asks the
// root to sign out for the next sign-in (signInAgainRequested).
//
// Events move from "Live now" to "Recent events" when a list arrives, when the
// soonest live expiry passes (one alarm, set again after each split), when a
// sheet closes, when the home is shown again and when the machine wakes (the
// alarm's timer does not count the time asleep).
//
// Owner: the root, one home per home state. Thread: GUI thread. Cancellation:
// the start-up work stops at its next step once the home is gone, and so does
// the expiry alarm.
class HomeView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeView)

public:
    using Clock = std::function<QDateTime()>;

    HomeView(AccountSession account, std::function<void(const PairedSession &)> onOpenConsole,
             std::function<void(const AccountSession &)> onAccountUpdated, std::function<void()> onLogout,
             QWidget *parent = nullptr);
    // The same home with the clock that splits live from finished events; the
    // expiry alarm runs on real time.
    HomeView(AccountSession account, std::function<void(const PairedSession &)> onOpenConsole,
             std::function<void(const AccountSession &)> onAccountUpdated, std::function<void()> onLogout, Clock clock,
             QWidget *parent = nullptr);
    // The same home with a clock that also keeps the expiry alarm, and what says
    // the machine woke from suspend (none: nothing does; the other constructors
    // take SleepMonitor::shared()).
    HomeView(AccountSession account, std::function<void(const PairedSession &)> onOpenConsole,
             std::function<void(const AccountSession &)> onAccountUpdated, std::function<void()> onLogout,
             std::shared_ptr<AppClock> clock, SleepMonitor *sleep = nullptr, QWidget *parent = nullptr);
    ~HomeView() override;

    const AccountSession &account() const { return m_account; }
    // An updated account for the same screen: the home keeps its own state.
    void setAccount(const AccountSession &account);

    EventListModel *model() const { return m_model; }

    // The desktop's reduced-motion choice, for the profile button's hover, the
    // new-event sheet's placement choice and the ribbon.
    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool reduced);

    // A sign-out the keyring did not let go through (the DJ is still signed in),
    // said until the next sign-out begins (nothing).
    void showSignOutFailure(std::optional<KeyringStatus::Trouble> trouble);

    // "DJ account" for a blank name; spaces and tabs trimmed.
    static QString displayNameFor(const QString &resolvedName);
    // The name itself when it begins with "dj" in any case, else "DJ " and the name.
    static QString headerTitleFor(const QString &displayName);
    QString headerTitle() const;
    QString resolvedDisplayName() const { return m_resolvedDisplayName; }

    // The sheets now open, if any.
    NewSessionView *newSessionSheet() const;
    QDialog *summarySheet() const;
    QDialog *tableCardsSheet() const;

    void showNewSession();
    void showSummary(const SessionSummary &session);
    void showTableCards(const SessionSummary &session);
    void openConsole(const SessionSummary &session);

    // Resolves when the start-up work (sign the hub in, load, name, permission) ends.
    QCoro::Task<> startUp();

Q_SIGNALS:
    // "Sign in again" after the session ended.
    void signInAgainRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> startUpTask();
    void onCreated(const CreateSessionResult &result);
    void updateContent();
    void rebuildList(const EventListModel::Sections &sections);
    // Splits the list again at the clock's time; rebuilt only if an event moved.
    void splitAgain();
    void updateHeader();
    // A name the service took from the profile sheet: shown, and handed to the root.
    void applySavedDisplayName(const QString &name);
    // A name the profile lookup found: shown; the account to store with it is returned.
    AccountSession adoptFoundDisplayName(const QString &name);
    void showKeyringNotice();

    AccountSession m_account;
    std::function<void(const PairedSession &)> m_onOpenConsole;
    std::function<void(const AccountSession &)> m_onAccountUpdated;
    std::function<void()> m_onLogout;
    std::shared_ptr<AppClock> m_time;
    Clock m_clock;
    EventListModel *m_model;
    // The live events as last shown, and the alarm for the soonest of their expiries.
    QList<SessionSummary> m_shownLive;
    EventSplitAlarm *m_splitAlarm;
    HomeTrayLink *m_tray;
    QString m_resolvedDisplayName;
    QString m_avatarSeed;
    std::optional<QString> m_avatarPhotoFilename;
    bool m_started = false;
    bool m_reducedMotion = false;
    bool m_sessionEnded = false;

    AudioReactiveParticleField *m_ribbon;
    QWidget *m_brand = nullptr;
    QWidget *m_brandRule = nullptr;
    QLabel *m_title;
    QStackedWidget *m_content;
    QLabel *m_errorMessage;
    QWidget *m_sessionEndedPage = nullptr;
    QLabel *m_keyringNotice;
    QLabel *m_signOutFailure;
    QVBoxLayout *m_listLayout;
    QScrollArea *m_scroll = nullptr;
    ProfileOrbButton *m_orb;
    HomeSheets *m_sheets;
};
