#include "Home/HomeView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "Auth/KeyringNotice.h"
#include "Console/RequestNotificationService.h"
#include "DesignSystem/ButtonStyles.h"
#include "DesignSystem/CWFont.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/AudioReactiveParticleField.h"
#include "DesignSystem/Components/CWBrandLockup.h"
#include "DesignSystem/Components/CWButton.h"
#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWEmptyState.h"
#include "DesignSystem/Components/CWHeader.h"
#include "DesignSystem/Components/CWLabel.h"
#include "DesignSystem/Components/CWPanel.h"
#include "DesignSystem/Components/CWSymbol.h"
#include "Home/DisplayNameLookup.h"
#include "Home/EventListModel.h"
#include "Home/EventSplitAlarm.h"
#include "Home/HomeOverlayPlacer.h"
#include "Home/HomeSheets.h"
#include "Home/HomeTrayLink.h"
#include "Home/SessionRowList.h"
#include "Home/SessionRowView.h"
#include "Models/DisplayText.h"
#include "Networking/NetworkSession.h"
#include "Networking/SessionEndMonitor.h"
#include "Platform/CookieStore.h"
#include "Platform/SleepMonitor.h"
#include "Desktop/WindowPlacement.h"
#include "Profile/AvatarPreference.h"
#include "Profile/ProfileOrbButton.h"
#include "YouTube/YouTubeBrowserButton.h"

namespace {

using CWColor::Name;

} // namespace

HomeView::HomeView(AccountSession account, std::function<void(const PairedSession &)> onOpenConsole,
                   std::function<void(const AccountSession &)> onAccountUpdated, std::function<void()> onLogout,
                   QWidget *parent)
    : HomeView(std::move(account), std::move(onOpenConsole), std::move(onAccountUpdated), std::move(onLogout), Clock(),
               parent)
{}

HomeView::HomeView(AccountSession account, std::function<void(const PairedSession &)> onOpenConsole,
                   std::function<void(const AccountSession &)> onAccountUpdated, std::function<void()> onLogout,
                   Clock clock, QWidget *parent)
    : HomeView(std::move(account), std::move(onOpenConsole), std::move(onAccountUpdated), std::move(onLogout),
               clock ? AppClock::readingWallClock(std::move(clock)) : AppClock::system(), SleepMonitor::shared(),
               parent)
{}

HomeView::HomeView(AccountSession account, std::function<void(const PairedSession &)> onOpenConsole,
                   std::function<void(const AccountSession &)> onAccountUpdated, std::function<void()> onLogout,
                   std::shared_ptr<AppClock> clock, SleepMonitor *sleep, QWidget *parent)
    : QWidget(parent)
    , m_account(std::move(account))
    , m_onOpenConsole(std::move(onOpenConsole))
    , m_onAccountUpdated(std::move(onAccountUpdated))
    , m_onLogout(std::move(onLogout))
    , m_time(clock ? std::move(clock) : AppClock::system())
    , m_clock([time = m_time] { return time->now(); })
    , m_model(new EventListModel(m_account.baseURL, m_clock, this))
    , m_resolvedDisplayName(m_account.displayName)
    , m_avatarSeed(m_account.avatarSeed)
    , m_avatarPhotoFilename(m_account.avatarPhotoFilename)
{
    m_splitAlarm = new EventSplitAlarm(
        m_time, sleep, [this] { splitAgain(); }, this);
    m_sheets = new HomeSheets(this,
                              [this] {
                                  AccountSession account = m_account;
                                  account.avatarSeed = m_avatarSeed;
                                  account.avatarPhotoFilename = m_avatarPhotoFilename;
                                  return account;
                              },
                              {
                                  .created = [this](const CreateSessionResult &result) { onCreated(result); },
                                  .avatarChanged =
                                      [this](const AvatarPreference &preference) {
                                          m_avatarSeed = preference.seed;
                                          m_avatarPhotoFilename = preference.photoFilename;
                                          m_account = AccountSession::make(m_account.baseURL, m_resolvedDisplayName,
                                                                           m_account.accountKey, m_avatarSeed,
                                                                           m_avatarPhotoFilename);
                                          updateHeader();
                                          if (m_onAccountUpdated)
                                              m_onAccountUpdated(m_account);
                                      },
                                  .nameSaved = [this](const QString &name) { applySavedDisplayName(name); },
                                  .logout =
                                      [this] {
                                          if (m_onLogout)
                                              m_onLogout();
                                      },
                                  // An event may have ended while the sheet was open.
                                  .closed = [this] { splitAgain(); },
                              });

    setMinimumSize(670, 600);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, CWColor::of(Name::base, this));
    setPalette(palette);

    m_ribbon = new AudioReactiveParticleField(this);
    AudioReactiveParticleField *ribbon = m_ribbon;
    ribbon->setPlaying(false);
    ribbon->setBaseOpacity(0.16);
    ribbon->setVerticalPosition(0.64);
    ribbon->setAnimatesWhenIdle(false);
    ribbon->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header bar.
    {
        auto *bar = new CWHeader(CWHeader::Style::bar, QString(), tr("Your events and live request consoles"), this);
        m_brand = new CWBrandLockup(30, bar);
        bar->addLeading(m_brand);
        auto *rule = new QWidget(bar);
        m_brandRule = rule;
        rule->setFixedSize(1, 28);
        rule->setAutoFillBackground(true);
        QPalette rulePalette = rule->palette();
        rulePalette.setColor(QPalette::Window, CWColor::of(Name::line, this));
        rule->setPalette(rulePalette);
        bar->addLeading(rule);
        m_title = bar->titleLabel();
        m_title->setObjectName(QStringLiteral("displayName"));
        auto *refresh = new CWButton(ButtonStyle::icon, QString(), QStringLiteral("arrow.clockwise"), bar);
        refresh->setObjectName(QStringLiteral("refreshButton"));
        refresh->setToolTip(tr("Refresh events"));
        connect(refresh, &QAbstractButton::clicked, this, [this] { m_model->refresh(); });
        bar->addTrailing(refresh);
        bar->addTrailing(new YouTubeBrowserButton(false, bar));
        auto *newEvent = new CWButton(ButtonStyle::primary, tr("New event"), bar);
        newEvent->setObjectName(QStringLiteral("newEventButton"));
        newEvent->setToolTip(tr("Ctrl+N"));
        connect(newEvent, &QAbstractButton::clicked, this, &HomeView::showNewSession);
        bar->addTrailing(newEvent);
        // The buttons keep their words; in a narrow window the brand gives way (resizeEvent).
        for (QWidget *button : bar->findChildren<QAbstractButton *>())
            button->setSizePolicy(QSizePolicy::Fixed, button->sizePolicy().verticalPolicy());
        column->addWidget(bar);
        column->addWidget(new CWDivider(this));
    }

    // Said once per run, in the first home that sees the keyring fail.
    m_keyringNotice = new CWLabel(QString(), 12, QFont::Normal, Name::marigold, this);
    m_keyringNotice->setObjectName(QStringLiteral("keyringNotice"));
    m_keyringNotice->setWordWrap(true);
    m_keyringNotice->setContentsMargins(32, 10, 32, 0);
    m_keyringNotice->hide();
    column->addWidget(m_keyringNotice);
    m_signOutFailure = new CWLabel(QString(), 12, QFont::Normal, Name::rose, this);
    m_signOutFailure->setObjectName(QStringLiteral("signOutFailure"));
    m_signOutFailure->setWordWrap(true);
    m_signOutFailure->setContentsMargins(32, 10, 32, 0);
    m_signOutFailure->hide();
    column->addWidget(m_signOutFailure);
    CookieStore *cookies = NetworkSession::cookieStore();
    connect(cookies, &CookieStore::rememberingFailed, this, &HomeView::showKeyringNotice);
    if (!cookies->canRemember())
        showKeyringNotice();

    m_content = new QStackedWidget(this);
    column->addWidget(m_content, 1);

    // Loading skeleton.
    {
        auto *page = new QWidget(m_content);
        page->setObjectName(QStringLiteral("loadingState"));
        auto *layout = new QVBoxLayout(page);
        layout->setContentsMargins(32, 32, 32, 32);
        layout->setSpacing(16);
        auto *bar = new CWPanel(4, Name::raised, page);
        bar->setHairlineInset(true);
        bar->setFixedSize(92, 16);
        layout->addWidget(bar);
        for (int i = 0; i < 3; ++i) {
            auto *placeholder = new CWPanel(8, Name::raised, page);
            placeholder->setHairlineInset(true);
            placeholder->setFixedHeight(78);
            layout->addWidget(placeholder);
        }
        layout->addStretch();
        m_content->addWidget(page);
    }
    // Error.
    {
        auto *page = new QWidget(m_content);
        page->setObjectName(QStringLiteral("errorState"));
        auto *layout = new QVBoxLayout(page);
        layout->setSpacing(12);
        layout->addStretch();
        layout->addWidget(new CWSymbol(QStringLiteral("wifi.exclamationmark"), 28, Name::marigold, page), 0,
                          Qt::AlignHCenter);
        layout->addWidget(new CWLabel(tr("Events could not be loaded"), 17, QFont::DemiBold, Name::ink, page), 0,
                          Qt::AlignHCenter);
        m_errorMessage = new CWLabel({}, 13, QFont::Normal, Name::muted, page);
        m_errorMessage->setObjectName(QStringLiteral("errorMessage"));
        m_errorMessage->setAlignment(Qt::AlignHCenter);
        m_errorMessage->setWordWrap(true);
        layout->addWidget(m_errorMessage);
        auto *retry = new CWButton(ButtonStyle::secondary, tr("Try again"), page);
        retry->setObjectName(QStringLiteral("tryAgainButton"));
        connect(retry, &QAbstractButton::clicked, this, [this] { m_model->refresh(); });
        layout->addWidget(retry, 0, Qt::AlignHCenter);
        layout->addStretch();
        m_content->addWidget(page);
    }
    // List.
    {
        auto *scroll = new QScrollArea(m_content);
        m_scroll = scroll;
        scroll->setObjectName(QStringLiteral("eventList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        auto *list = new QWidget;
        m_listLayout = new QVBoxLayout(list);
        // Room below for the floating profile orb.
        m_listLayout->setContentsMargins(32, 32, 32, 32 + 90);
        m_listLayout->setSpacing(28);
        scroll->setWidget(list);
        m_content->addWidget(scroll);
    }
    // Empty.
    {
        auto *page = new QWidget(m_content);
        page->setObjectName(QStringLiteral("emptyState"));
        auto *layout = new QVBoxLayout(page);
        layout->setSpacing(14);
        layout->addStretch();
        auto *empty = new CWEmptyState(QStringLiteral("music.note.house"), tr("Create your first event"),
                                       tr("You will get a guest code, printable table cards, and a live request "
                                          "console."),
                                       page);
        empty->setMaximumHeight(260);
        layout->addWidget(empty, 0, Qt::AlignHCenter);
        auto *create = new CWButton(ButtonStyle::primary, tr("Create event"), page);
        create->setObjectName(QStringLiteral("createEventButton"));
        connect(create, &QAbstractButton::clicked, this, &HomeView::showNewSession);
        layout->addWidget(create, 0, Qt::AlignHCenter);
        layout->addStretch();
        m_content->addWidget(page);
    }

    // Session ended: the service no longer knows this sign-in, and nothing but a
    // new one can load the list again.
    {
        auto *page = new QWidget(m_content);
        page->setObjectName(QStringLiteral("sessionEndedState"));
        auto *layout = new QVBoxLayout(page);
        layout->setSpacing(12);
        layout->addStretch();
        layout->addWidget(new CWSymbol(QStringLiteral("person.crop.circle.fill"), 28, Name::marigold, page), 0,
                          Qt::AlignHCenter);
        auto *title = new CWLabel(tr("Your session has ended"), 17, QFont::DemiBold, Name::ink, page);
        title->setObjectName(QStringLiteral("sessionEndedTitle"));
        layout->addWidget(title, 0, Qt::AlignHCenter);
        auto *message = new CWLabel(tr("Cratewise no longer knows this sign-in. Sign in again to see your events."), 13,
                                    QFont::Normal, Name::muted, page);
        message->setObjectName(QStringLiteral("sessionEndedMessage"));
        message->setAlignment(Qt::AlignHCenter);
        message->setWordWrap(true);
        layout->addWidget(message);
        auto *signIn = new CWButton(ButtonStyle::primary, tr("Sign in again"), page);
        signIn->setObjectName(QStringLiteral("signInAgainButton"));
        connect(signIn, &QAbstractButton::clicked, this, &HomeView::signInAgainRequested);
        layout->addWidget(signIn, 0, Qt::AlignHCenter);
        layout->addStretch();
        m_sessionEndedPage = page;
        m_content->addWidget(page);
    }

    m_orb = new ProfileOrbButton(
        displayNameFor(m_resolvedDisplayName), m_avatarSeed, m_avatarPhotoFilename, tr("Profile & settings"),
        [this] { m_sheets->showProfile(); }, this);
    m_orb->setObjectName(QStringLiteral("profileOrb"));
    m_orb->setFixedWidth(224);

    auto *shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), this);
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, this, &HomeView::showNewSession);

    connect(m_model, &EventListModel::isLoadingChanged, this, &HomeView::updateContent);
    connect(m_model, &EventListModel::errorMessageChanged, this, &HomeView::updateContent);
    // Split again after every refresh, even an unchanged list: events expire meanwhile.
    connect(m_model, &EventListModel::refreshFinished, this, [this] {
        rebuildList(m_model->sections());
        updateContent();
    });
    // After the handler above: the tray hears of a list once this home shows it.
    m_tray = new HomeTrayLink(m_model, this);
    // Whichever call heard it (this list, the tray, a console in any window).
    m_sessionEnded = SessionEndMonitor::shared()->hasEnded(m_account.baseURL);
    connect(SessionEndMonitor::shared(), &SessionEndMonitor::sessionEnded, this, [this](const QUrl &origin) {
        if (origin != SessionEndMonitor::originOf(m_account.baseURL))
            return;
        m_sessionEnded = true;
        updateContent();
    });

    new HomeOverlayPlacer(this, ribbon, m_orb);

    updateHeader();
    updateContent();
}

HomeView::~HomeView() = default;

void HomeView::showKeyringNotice()
{
    static bool said = false;
    if (said)
        return;
    said = true;
    // Says what the keyring last answered; a keyring that answers again later
    // does not make this run's sign-in remembered.
    KeyringStatus *keyring = KeyringStatus::shared();
    auto say = [this](KeyringStatus::Trouble trouble) {
        if (trouble != KeyringStatus::Trouble::none)
            m_keyringNotice->setText(KeyringNotice::remembering(trouble));
    };
    m_keyringNotice->setText(KeyringNotice::remembering(
        keyring->trouble() == KeyringStatus::Trouble::none ? KeyringStatus::Trouble::failed : keyring->trouble()));
    connect(keyring, &KeyringStatus::troubleChanged, m_keyringNotice, say);
    m_keyringNotice->show();
}

void HomeView::showSignOutFailure(std::optional<KeyringStatus::Trouble> trouble)
{
    if (trouble)
        m_signOutFailure->setText(KeyringNotice::signOut(*trouble));
    m_signOutFailure->setVisible(trouble.has_value());
}

NewSessionView *HomeView::newSessionSheet() const
{
    return m_sheets->newSession();
}
QDialog *HomeView::summarySheet() const
{
    return m_sheets->summary();
}
QDialog *HomeView::tableCardsSheet() const
{
    return m_sheets->tableCards();
}

void HomeView::setReducedMotion(bool reduced)
{
    m_reducedMotion = reduced;
    m_ribbon->setReducedMotion(reduced);
    m_orb->setReducedMotion(reduced);
    m_sheets->setReducedMotion(reduced);
}

void HomeView::setAccount(const AccountSession &account)
{
    // The root renames only with an account it was handed; a new name shows at once.
    if (account.displayName != m_account.displayName)
        m_resolvedDisplayName = account.displayName;
    m_avatarSeed = account.avatarSeed;
    m_avatarPhotoFilename = account.avatarPhotoFilename;
    m_account = account;
    updateHeader();
    // The tray follows the account as this home knows it; the same key keeps its events.
    if (isVisible())
        m_tray->follow(m_account);
}

void HomeView::applySavedDisplayName(const QString &name)
{
    const QString trimmed = DisplayText::trimmedSpacesAndTabs(name);
    if (trimmed == m_resolvedDisplayName && m_account.displayName == trimmed)
        return;
    m_resolvedDisplayName = trimmed;
    m_account =
        AccountSession::make(m_account.baseURL, trimmed, m_account.accountKey, m_avatarSeed, m_avatarPhotoFilename);
    updateHeader();
    // The root keeps the account and writes it to the store, so a relaunch shows the name too.
    if (m_onAccountUpdated)
        m_onAccountUpdated(m_account);
}

AccountSession HomeView::adoptFoundDisplayName(const QString &name)
{
    m_resolvedDisplayName = name;
    updateHeader();
    return AccountSession::make(m_account.baseURL, name, m_account.accountKey, m_avatarSeed, m_avatarPhotoFilename);
}

QString HomeView::displayNameFor(const QString &resolvedName)
{
    const QString trimmed = DisplayText::trimmedSpacesAndTabs(resolvedName);
    return trimmed.isEmpty() ? tr("DJ account") : trimmed;
}

QString HomeView::headerTitleFor(const QString &displayName)
{
    if (displayName.toLower().startsWith(QStringLiteral("dj")))
        return displayName;
    return QStringLiteral("DJ ") + displayName;
}

QString HomeView::headerTitle() const
{
    return headerTitleFor(displayNameFor(m_resolvedDisplayName));
}

void HomeView::updateHeader()
{
    m_title->setText(headerTitle());
    m_orb->setDisplayName(displayNameFor(m_resolvedDisplayName));
    m_orb->setAvatarSeed(m_avatarSeed);
    m_orb->setAvatarPhotoFilename(m_avatarPhotoFilename);
}

void HomeView::updateContent()
{
    if (m_sessionEnded)
        m_content->setCurrentWidget(m_sessionEndedPage);
    // Without a list the home knows nothing of the DJ's events: a retry after a
    // failed first load is still loading, not an empty list.
    else if (m_model->isLoading() || (!m_model->hasList() && !m_model->errorMessage()))
        m_content->setCurrentIndex(0);
    else if (m_model->errorMessage()) {
        m_errorMessage->setText(*m_model->errorMessage());
        m_content->setCurrentIndex(1);
    } else if (!m_model->sessions().isEmpty())
        m_content->setCurrentIndex(2);
    else
        m_content->setCurrentIndex(3);
}

void HomeView::splitAgain()
{
    if (!m_model->hasList())
        return;
    const EventListModel::Sections sections = m_model->sections();
    // Between refreshes the list is the same: the live events alone tell the split.
    if (sections.live == m_shownLive)
        m_splitAlarm->arm(sections);
    else
        rebuildList(sections);
}

void HomeView::rebuildList(const EventListModel::Sections &sections)
{
    m_shownLive = sections.live;
    m_splitAlarm->arm(sections);
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto section = [this](const QString &title, const QList<SessionSummary> &sessions, const QString &name) {
        auto *frame = new QWidget;
        frame->setObjectName(name);
        auto *layout = new QVBoxLayout(frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto *header = new QHBoxLayout;
        header->addWidget(new CWLabel(title, 17, QFont::DemiBold, Name::ink, frame));
        header->addStretch();
        QLabel *count = new CWLabel(QString::number(sessions.size()), 13, QFont::DemiBold, Name::marigold, frame);
        count->setFont(CWFont::withMonospacedDigits(count->font()));
        count->setObjectName(QStringLiteral("sectionCount"));
        header->addWidget(count);
        layout->addLayout(header);
        // Rows are made only while on screen: a list of thousands stays quick.
        auto *card = new SessionRowList(
            sessions,
            [this](const SessionSummary &session, QWidget *parent) -> QWidget * {
                return new SessionRowView(
                    session, m_clock, [this, session] { openConsole(session); },
                    [this, session] { showSummary(session); }, [this, session] { showTableCards(session); }, parent);
            },
            m_scroll, frame);
        layout->addWidget(card);
        m_listLayout->addWidget(frame);
    };
    if (!sections.live.isEmpty())
        section(tr("Live now"), sections.live, QStringLiteral("liveSection"));
    if (!sections.past.isEmpty())
        section(tr("Recent events"), sections.past, QStringLiteral("recentSection"));
    m_listLayout->addStretch();
}

void HomeView::showNewSession()
{
    m_sheets->showNewSession();
}

void HomeView::onCreated(const CreateSessionResult &result)
{
    m_sheets->closeNewSession();
    if (m_onOpenConsole)
        m_onOpenConsole(
            PairedSession{m_account.baseURL, result.consoleToken, result.eventName, result.code, result.qrMode});
}

void HomeView::openConsole(const SessionSummary &session)
{
    if (m_onOpenConsole)
        m_onOpenConsole(
            PairedSession{m_account.baseURL, session.consoleToken, session.eventName, session.code, session.qrMode});
}

void HomeView::showSummary(const SessionSummary &session)
{
    m_sheets->showSummary(session);
}

void HomeView::showTableCards(const SessionSummary &session)
{
    m_sheets->showTableCards(session);
}

void HomeView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Narrower than this (a window tiled on half a screen), the header leaves out
    // the brand, so the DJ's name and the buttons keep their room.
    constexpr int kRoomyWidth = 760;
    const bool roomy = width() >= kRoomyWidth;
    m_brand->setVisible(roomy);
    m_brandRule->setVisible(roomy);
}

void HomeView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_started) {
        // Shown again (the window came back): the tray follows this account again.
        m_tray->follow(m_account);
        splitAgain();
        return;
    }
    m_started = true;
    startUpTask();
}

QCoro::Task<> HomeView::startUp()
{
    m_started = true;
    return startUpTask();
}

QCoro::Task<> HomeView::startUpTask()
{
    QPointer<HomeView> self(this);
    m_tray->start(m_account);
    QCoro::Task<> refresh = m_model->refresh();
    QCoro::Task<> name = lookUpDisplayName(m_resolvedDisplayName, m_account.baseURL, this,
                                           [this](const QString &found) { return adoptFoundDisplayName(found); });
    co_await refresh;
    co_await name;
    // The tray was handed the list when the refresh finished.
    if (!self)
        co_return;
    if (m_model->hasLiveSession())
        co_await RequestNotificationService::shared()->askPermissionIfNotDetermined();
}
