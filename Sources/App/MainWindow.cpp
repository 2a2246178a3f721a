#include "App/MainWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

#include "App/AboutSheet.h"
#include "App/RootView.h"
#include "App/UpdateChecker.h"
#include "App/WindowCommands.h"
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
    connect(WindowCommands::addNewWindow(file), &QAction::triggered, this, &MainWindow::newWindowRequested);
    // The tray panel, for desktops without a tray.
    m_showRequests = file->addAction(tr("Show Requests"), this, &MainWindow::requestsPanelRequested);
    m_showRequests->setObjectName(QStringLiteral("showRequests"));
    // Hidden until the owner says the desktop has no tray.
    m_showRequests->setVisible(false);
    connect(WindowCommands::addCloseWindow(file), &QAction::triggered, this, &QWidget::close);
    file->addSeparator();
    connect(WindowCommands::addQuit(file), &QAction::triggered, this, &MainWindow::quitRequested);

    YouTubeBrowserCommands::install(menuBar(), [this] { Q_EMIT browserWindowRequested(); });

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    QAction *about = help->addAction(tr("About Cratewise"), this, &MainWindow::showAbout);
    about->setMenuRole(QAction::AboutRole);
    m_checkForUpdates = help->addAction(tr("Check for Updates…"), updates, &UpdateChecker::checkForUpdates);
    m_checkForUpdates->setObjectName(QStringLiteral("checkForUpdates"));
    m_checkForUpdates->setEnabled(updates->canCheckForUpdates());
}

void MainWindow::showAbout()
{
    // A sheet of this window rather than a box that waits in a loop of its own.
    (new AboutSheet(this))->open();
}
