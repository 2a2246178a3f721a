/*
 * Creates the command that opens the browser window: install makes the menu, and addOpenBrowser
 * fills it or serves a widget directly.
 */
#include "YouTube/YouTubeBrowserCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>

namespace YouTubeBrowserCommands {

QMenu *install(QMenuBar *menuBar, std::function<void()> openBrowserWindow)
{
    QMenu *menu = menuBar->addMenu(QCoreApplication::translate("YouTubeBrowserCommands", "Downloads"));
    addOpenBrowser(menu, std::move(openBrowserWindow));
    return menu;
}

QAction *addOpenBrowser(QWidget *to, std::function<void()> openBrowserWindow)
{
    auto *open = new QAction(QCoreApplication::translate("YouTubeBrowserCommands", "YouTube Audio Browser…"), to);
    open->setObjectName(QStringLiteral("openYouTubeBrowser"));
    open->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Y));
    // With `to` as context, the connection ends when that widget goes.
    QObject::connect(open, &QAction::triggered, to, [openBrowserWindow = std::move(openBrowserWindow)] {
        if (openBrowserWindow)
            openBrowserWindow();
    });
    // Being its parent is not enough: the shortcut works only once the action is added to a
    // widget.
    to->addAction(open);
    return open;
}

} // namespace YouTubeBrowserCommands
