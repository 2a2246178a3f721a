#include "App/AppPlaceholderWindow.h"

#include <QLabel>
#include <QVBoxLayout>

#include "Auth/AccountStore.h"
#include "Networking/CratewiseEndpoints.h"

AppPlaceholderWindow::AppPlaceholderWindow(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Cratewise"));
    resize(1180, 760);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Cratewise"), this);
    QFont font = title->font();
    font.setPixelSize(28);
    font.setBold(true);
    title->setFont(font);
    layout->addStretch();
    layout->addWidget(title, 0, Qt::AlignHCenter);

    const std::optional<AccountSession> account = AccountStore::shared().load();
    auto *status = new QLabel(this);
    status->setTextFormat(Qt::PlainText);
    status->setText(account ? QStringLiteral("Signed in as %1").arg(account->accountKey)
                            : QStringLiteral("Not signed in · %1")
                                  .arg(CratewiseEndpoints::builtInAPIOrigin().toString()));
    layout->addWidget(status, 0, Qt::AlignHCenter);
    layout->addStretch();
}
