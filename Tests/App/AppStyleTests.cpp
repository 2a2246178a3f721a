#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QStyle>
#include <QStyleOption>

#include "App/AppStyle.h"

namespace {

bool imageFormatPluginLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/plugins/imageformats/");
}

} // namespace

TEST(AppStyle, TheMenuBarOverflowIconLoadsNoImagePluginAndLooksAsQtDrawsIt)
{
    ASSERT_FALSE(imageFormatPluginLoaded()) << "an earlier step of this process loaded one";
    const AppStyle style(QApplication::style()->name());
    const Qt::LayoutDirection directions[] = {Qt::LeftToRight, Qt::RightToLeft};
    QList<QIcon> icons;
    for (const Qt::LayoutDirection direction : directions) {
        QStyleOption option;
        option.direction = direction;
        icons.append(style.standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option));
    }
    EXPECT_FALSE(imageFormatPluginLoaded());

    for (qsizetype i = 0; i < icons.size(); ++i) {
        SCOPED_TRACE(directions[i] == Qt::LeftToRight ? "left to right" : "right to left");
        QStyleOption option;
        option.direction = directions[i];
        const QIcon qtIcon = QApplication::style()->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton, &option);
        ASSERT_FALSE(qtIcon.availableSizes().isEmpty());
        EXPECT_EQ(icons[i].availableSizes(), qtIcon.availableSizes());
        for (const QSize size : qtIcon.availableSizes())
            EXPECT_EQ(icons[i].pixmap(size).toImage(), qtIcon.pixmap(size).toImage()) << size.width();
    }
}
