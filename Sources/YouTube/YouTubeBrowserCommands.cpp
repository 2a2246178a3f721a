#include "YouTube/YouTubeBrowserCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

namespace YouTubeBrowserCommands {

QMenu *install(QMenuBar *menuBar, std::function<void()> openBrowserWindow)
{
    QMenu *menu = menuBar->addMenu(QCoreApplication::translate("YouTubeBrowserCommands", "Downloads"));
    QAction *open = menu->addAction(QCoreApplication::translate("YouTubeBrowserCommands", "YouTube Audio Browser…"));
    open->setObjectName(QStringLiteral("openYouTubeBrowser"));
    open->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Y));
    QObject::connect(open, &QAction::triggered, menu, [openBrowserWindow = std::move(openBrowserWindow)] {
        if (openBrowserWindow)
            openBrowserWindow();
    });
    return menu;
}

} // namespace YouTubeBrowserCommands
