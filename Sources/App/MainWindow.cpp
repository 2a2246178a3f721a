#include "App/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>

#include "App/RootView.h"
#include "App/UpdateChecker.h"
#include "BuildConfig.h"
#include "DesignSystem/Colors.h"
#include "YouTube/YouTubeBrowserCommands.h"

MainWindow::MainWindow(AppState initialState, DeepLinkRouter *router, ReducedMotionMonitor *reducedMotion,
                       UpdateChecker *updates)
    : m_root(new RootView(std::move(initialState), router, reducedMotion, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Cratewise"));
    CWColor::setWindowAppearance(this, Appearance::dark);
    setCentralWidget(m_root);
    buildMenus(updates);
    resize(kDefaultSize);
}

void MainWindow::buildMenus(UpdateChecker *updates)
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    QAction *newWindow = file->addAction(tr("New Window"), this, &MainWindow::newWindowRequested);
    newWindow->setObjectName(QStringLiteral("newWindow"));
    // Ctrl+N belongs to the home's "New event".
    newWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    // The tray panel, for desktops without a tray.
    m_showRequests = file->addAction(tr("Show Requests"), this, &MainWindow::requestsPanelRequested);
    m_showRequests->setObjectName(QStringLiteral("showRequests"));
    // Hidden until the owner says the desktop has no tray.
    m_showRequests->setVisible(false);
    QAction *close = file->addAction(tr("Close Window"), this, &QWidget::close);
    close->setShortcut(QKeySequence::Close);
    file->addSeparator();
    QAction *quit = file->addAction(tr("Quit"), this, &MainWindow::quitRequested);
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);

    YouTubeBrowserCommands::install(menuBar(), [this] { Q_EMIT browserWindowRequested(); });

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    QAction *about = help->addAction(tr("About Cratewise"), this, [this] {
        QMessageBox::about(this, tr("About Cratewise"),
                           tr("Cratewise %1\nThe DJ's desktop app for live events.")
                               .arg(QString::fromLatin1(BuildConfig::version)));
    });
    about->setMenuRole(QAction::AboutRole);
    m_checkForUpdates = help->addAction(tr("Check for Updates…"), updates, &UpdateChecker::checkForUpdates);
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    m_checkForUpdates->setEnabled(updates->canCheckForUpdates());
}
