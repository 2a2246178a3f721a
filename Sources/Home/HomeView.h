#pragma once

#include <functional>

#include <QWidget>

#include "Auth/AccountSession.h"
#include "Pairing/PairedSession.h"

class QLabel;

// The signed-in events home. For now: who is signed in, one sample event whose
// console can be opened, and "Log out".
class HomeView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HomeView)

public:
    HomeView(AccountSession account, std::function<void(const PairedSession &)> onOpenConsole,
             std::function<void(const AccountSession &)> onAccountUpdated, std::function<void()> onLogout,
             QWidget *parent = nullptr);

    const AccountSession &account() const { return m_account; }
    // An updated account for the same screen: the home keeps its own state.
    void setAccount(const AccountSession &account);

private:
    void refresh();

    AccountSession m_account;
    std::function<void(const PairedSession &)> m_onOpenConsole;
    std::function<void(const AccountSession &)> m_onAccountUpdated;
    std::function<void()> m_onLogout;
    QLabel *m_title;
};
