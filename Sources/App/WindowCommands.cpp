#include "App/WindowCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QWidget>

#include "Desktop/WindowPlacement.h"

namespace WindowCommands {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("WindowCommands", text);
}

QAction *add(QWidget *to, const QString &text, const char *objectName, const QKeySequence &shortcut)
{
    auto *action = new QAction(text, to);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setShortcut(shortcut);
    to->addAction(action);
    return action;
}

} // namespace

QAction *addNewWindow(QWidget *to)
{
    QAction *newWindow = add(to, tr("New Window"), "newWindow", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    WindowPlacement::carryIntoSheets(newWindow);
    return newWindow;
}

QAction *addCloseWindow(QWidget *to)
{
    return add(to, tr("Close Window"), "closeWindow", QKeySequence::Close);
}

QAction *addQuit(QWidget *to)
{
    QAction *quit = add(to, tr("Quit"), "quit", QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    WindowPlacement::carryIntoSheets(quit);
    return quit;
}

} // namespace WindowCommands
