#include "Home/HomeSheets.h"

#include <QApplication>
#include <QDialog>
#include <QVBoxLayout>

#include "Home/NewSessionView.h"
#include "Desktop/WindowPlacement.h"
#include "Profile/AvatarPreference.h"
#include "Profile/ProfileView.h"
#include "Summary/SummaryView.h"
#include "TableCards/TableCardsView.h"

namespace {

constexpr int kMaxTables = 60;

// Without a window manager nothing gives the window the keyboard back when a
// sheet closes, and its shortcuts would stay dead until the DJ clicks it.
void returnKeyboardOnClose(QDialog *dialog, QWidget *window)
{
    QObject::connect(dialog, &QDialog::finished, window, [window = QPointer<QWidget>(window)] {
        if (window && window->isVisible() && !QApplication::activeWindow())
            window->activateWindow();
    });
}

QDialog *sheet(QWidget *content, QSize minimumSize, QWidget *parent)
{
    auto *dialog = new QDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumSize(minimumSize);
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return dialog;
}

} // namespace

HomeSheets::HomeSheets(QWidget *home, std::function<AccountSession()> account, Hooks hooks)
    : QObject(home)
    , m_home(home)
    , m_account(std::move(account))
    , m_hooks(std::move(hooks))
{}

NewSessionView *HomeSheets::newSession() const
{
    return m_newSession;
}
QDialog *HomeSheets::summary() const
{
    return m_summary;
}
QDialog *HomeSheets::tableCards() const
{
    return m_tableCards;
}

void HomeSheets::setReducedMotion(bool reduced)
{
    m_reducedMotion = reduced;
    if (m_newSession)
        m_newSession->setReducedMotion(reduced);
}

void HomeSheets::watch(QDialog *sheet)
{
    WindowPlacement::makeSheet(sheet);
    returnKeyboardOnClose(sheet, m_home->window());
    connect(sheet, &QDialog::finished, this, [this] {
        if (m_hooks.closed)
            m_hooks.closed();
    });
}

void HomeSheets::showNewSession()
{
    if (m_newSession) {
        m_newSession->raise();
        return;
    }
    const AccountSession account = m_account();
    // A create may answer after the sheet, or the home, is gone.
    m_newSession = new NewSessionView(
        account.baseURL, account.avatarSeed,
        [self = QPointer<HomeSheets>(this)](const CreateSessionResult &result) {
            if (self && self->m_hooks.created)
                self->m_hooks.created(result);
        },
        m_home);
    m_newSession->setAttribute(Qt::WA_DeleteOnClose);
    m_newSession->setReducedMotion(m_reducedMotion);
    watch(m_newSession);
    m_newSession->open();
}

void HomeSheets::closeNewSession()
{
    if (!m_newSession)
        return;
    m_newSession->hide();
    m_newSession->deleteLater();
}

void HomeSheets::showSummary(const SessionSummary &session)
{
    if (m_summary)
        m_summary->close();
    auto *view = new SummaryView(m_account().baseURL, session.consoleToken);
    m_summary = sheet(view, QSize(700, 560), m_home);
    m_summary->setWindowTitle(tr("Summary"));
    connect(view, &SummaryView::closeRequested, m_summary.data(), &QDialog::close);
    watch(m_summary);
    m_summary->open();
}

void HomeSheets::showTableCards(const SessionSummary &session)
{
    if (m_tableCards)
        m_tableCards->close();
    const AccountSession account = m_account();
    m_tableCards = new TableCardsView(account.baseURL, session, account.avatarSeed, kMaxTables, m_home);
    m_tableCards->setAttribute(Qt::WA_DeleteOnClose);
    watch(m_tableCards);
    m_tableCards->open();
}

void HomeSheets::showProfile()
{
    if (m_profile) {
        m_profile->raise();
        return;
    }
    const AccountSession account = m_account();
    auto *profile = new ProfileView(
        account.baseURL, account.accountKey, account.avatarSeed, account.avatarPhotoFilename,
        [this](const AvatarPreference &preference) {
            if (m_hooks.avatarChanged)
                m_hooks.avatarChanged(preference);
        },
        // A save may answer after the sheet, or the home, is gone.
        [self = QPointer<HomeSheets>(this)](const QString &name) {
            if (self && self->m_hooks.nameSaved)
                self->m_hooks.nameSaved(name);
        },
        [this] {
            if (m_hooks.logout)
                m_hooks.logout();
        },
        m_home);
    profile->setAttribute(Qt::WA_DeleteOnClose);
    m_profile = profile;
    watch(m_profile);
    m_profile->open();
}
