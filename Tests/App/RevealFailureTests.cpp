#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include "App/CratewiseApp.h"
#include "App/MainWindow.h"
#include "App/WindowManager.h"
#include "Platform/FileManager.h"
#include "ShellTestSupport.h"

namespace {

// The visible message boxes of the application.
QList<QMessageBox *> shownMessages()
{
    QList<QMessageBox *> boxes;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<QMessageBox *>(widget); box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}

class RevealFailureTest : public SharedAccountTest {};

} // namespace

// The test's session bus has no file manager, and the only xdg-open on PATH fails
// as one without a desktop does: "Show in Folder" anywhere in the app ends in one
// message naming the file, beside the window the DJ is in.
TEST_F(RevealFailureTest, AFileThatCannotBeShownIsNamedInOneMessage)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile opener(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    opener.write("#!/bin/sh\necho \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
    opener.close();
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()));

    CratewiseApp app{BundleInfo()};
    app.start(QString(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.windows()->mainWindows().isEmpty(); }, 30000));
    MainWindow *window = app.windows()->mainWindows().first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window, 10000));

    // Outside text in the name: it must show as written.
    const QString file = QStringLiteral("/home/dj/Downloads/Night <b>Drive & Day.mp3");
    FileManager::shared().showInFolder(file);
    ASSERT_TRUE(QTest::qWaitFor([] { return !shownMessages().isEmpty(); }, 10'000));
    QMessageBox *box = shownMessages().first();
    EXPECT_EQ(box->text(), QStringLiteral("Couldn't show the file in its folder."));
    EXPECT_EQ(box->informativeText(), file);
    EXPECT_EQ(box->parentWidget(), window) << "beside the window that asked";
    auto *path = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->textFormat(), Qt::PlainText);
    EXPECT_TRUE(path->textInteractionFlags().testFlag(Qt::TextSelectableByMouse)) << "the path can be copied";

    // A second failure while it is up updates that message instead of stacking another.
    const QString other = QStringLiteral("/home/dj/Downloads/Second Song.mp3");
    FileManager::shared().showInFolder(other);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->informativeText() == other; }, 10'000));
    EXPECT_EQ(shownMessages().size(), 1);

    box->close();
    qputenv("PATH", savedPath);
}
