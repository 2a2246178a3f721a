#include <gtest/gtest.h>

#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "Console/MixerFileDragSource.h"

namespace {

struct Surface {
    explicit Surface(const QString &path)
        : source(
            path, QStringLiteral("<b>help</b>"), [this] { ++clicks; }, [this] { ++accepted; })
    {
        source.resize(100, 30);
        source.setDragRunner([this](MixerFileDragSource *, QMimeData *data) {
            ++drags;
            formats = data->formats();
            urls = data->urls();
            return outcome;
        });
    }
    void pressMoveRelease(qreal dx)
    {
        const QPoint start(10, 10);
        QTest::mousePress(&source, Qt::LeftButton, {}, start);
        QMouseEvent move(QEvent::MouseMove, QPointF(start) + QPointF(dx, 0),
                         source.mapToGlobal(QPointF(start) + QPointF(dx, 0)), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&source, &move);
        QTest::mouseRelease(&source, Qt::LeftButton, {}, start + QPoint(int(dx), 0));
    }

    MixerFileDragSource source;
    MixerFileDragSource::DragOutcome outcome;
    int clicks = 0;
    int accepted = 0;
    int drags = 0;
    QStringList formats;
    QList<QUrl> urls;
};

} // namespace

TEST(MixerFileDragSource, OffersOnlyTheFileUrl)
{
    std::unique_ptr<QMimeData> data(MixerFileDragSource::mimeDataFor(QStringLiteral("/tmp/a b#1.mp3")));
    EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/uri-list")});
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls().first().toLocalFile(), QStringLiteral("/tmp/a b#1.mp3"));
}

TEST(MixerFileDragSource, OnlyADropTakenByAnotherApplicationCounts)
{
    struct Case {
        Qt::DropAction action;
        bool ownWindow;
        bool accepted;
    };
    const Case cases[] = {
        {Qt::CopyAction, false, true}, {Qt::LinkAction, false, true},   {Qt::IgnoreAction, false, false},
        {Qt::CopyAction, true, false}, {Qt::IgnoreAction, true, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MixerFileDragSource::isAcceptedDrop({c.action, c.ownWindow}), c.accepted) << c.action << c.ownWindow;
}

TEST(MixerFileDragSource, ClickBelowThreeAndDragFromThree)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Track.mp3"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("ID3");
    file.close();

    struct Case {
        qreal dx;
        Qt::DropAction action;
        int clicks;
        int drags;
        int accepted;
    };
    const Case cases[] = {
        {0, Qt::CopyAction, 1, 0, 0},   {2.9, Qt::CopyAction, 1, 0, 0}, {3, Qt::CopyAction, 0, 1, 1},
        {3, Qt::IgnoreAction, 0, 1, 0}, {40, Qt::LinkAction, 0, 1, 1},
    };
    for (const Case &c : cases) {
        Surface s(path);
        s.outcome.action = c.action;
        s.pressMoveRelease(c.dx);
        EXPECT_EQ(s.clicks, c.clicks) << c.dx;
        EXPECT_EQ(s.drags, c.drags) << c.dx;
        EXPECT_EQ(s.accepted, c.accepted) << c.dx;
        EXPECT_FALSE(s.source.isDragging());
        if (c.drags) {
            EXPECT_EQ(s.formats, QStringList{QStringLiteral("text/uri-list")});
            EXPECT_EQ(s.urls, QList<QUrl>{QUrl::fromLocalFile(path)});
        }
    }
}

TEST(MixerFileDragSource, AMissingFileStartsNoDragAndTheReleaseClicks)
{
    Surface s(QStringLiteral("/nonexistent/Track.mp3"));
    s.outcome.action = Qt::CopyAction;
    s.pressMoveRelease(20);
    EXPECT_EQ(s.drags, 0);
    EXPECT_EQ(s.clicks, 1);
    EXPECT_EQ(s.accepted, 0);
    EXPECT_TRUE(s.source.toolTip().contains(QStringLiteral("&lt;b&gt;")));
}
