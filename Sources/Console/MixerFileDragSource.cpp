#include "Console/MixerFileDragSource.h"

#include <cmath>

#include <QCoreApplication>
#include <QDrag>
#include <QFileInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QUrl>

#include "DesignSystem/CWIcon.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/PlainText.h"

MixerFileDragSource::MixerFileDragSource(QString filePath, QString help, std::function<void()> onClick,
                                         std::function<void()> onAccepted, QWidget *parent)
    : QWidget(parent)
    , m_filePath(std::move(filePath))
    , m_onClick(std::move(onClick))
    , m_onAccepted(std::move(onAccepted))
{
    setAttribute(Qt::WA_NoSystemBackground);
    setCursor(Qt::OpenHandCursor);
    setHelp(help);
}

void MixerFileDragSource::setHelp(const QString &help)
{
    setToolTip(CWText::toolTip(help));
}

QMimeData *MixerFileDragSource::mimeDataFor(const QString &filePath)
{
    auto *data = new QMimeData;
    // Only the URL: some DJ software reads a deck name from text/plain.
    data->setData(QStringLiteral("text/uri-list"), QUrl::fromLocalFile(filePath).toEncoded() + "\r\n");
    return data;
}

bool MixerFileDragSource::isAcceptedDrop(const DragOutcome &outcome)
{
    return outcome.action != Qt::IgnoreAction && !outcome.droppedOnOwnWindow;
}

void MixerFileDragSource::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPoint = event->scenePosition();
}

void MixerFileDragSource::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging || !m_pressPoint)
        return;
    const QPointF delta = event->scenePosition() - *m_pressPoint;
    if (std::hypot(delta.x(), delta.y()) < kDragThreshold)
        return;
    const QString filePath = m_fileProvider ? m_fileProvider() : m_filePath;
    if (!QFileInfo(filePath).isFile())
        return; // still a press: the release clicks
    startDrag(filePath);
}

void MixerFileDragSource::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool click = m_pressPoint.has_value() && !m_dragging;
    m_pressPoint.reset();
    if (click && m_onClick)
        m_onClick();
}

void MixerFileDragSource::startDrag(const QString &filePath)
{
    m_dragging = true;
    m_pressPoint.reset();
    setCursor(Qt::ClosedHandCursor);
    QPointer<MixerFileDragSource> guard(this);
    Q_EMIT draggingChanged(true);
    // What the drag's end needs is copied first: while the drag runs its own loop,
    // this surface's row may leave its list and be deleted.
    const std::function<void()> onAccepted = m_onAccepted;
    const DragRunner runner = m_runner;
    QMimeData *data = mimeDataFor(filePath);
    const DragOutcome outcome = runner ? runner(this, data) : runSystemDrag(data);
    if (runner)
        delete data;
    if (guard) {
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        Q_EMIT draggingChanged(false);
    }
    if (isAcceptedDrop(outcome) && onAccepted)
        onAccepted();
}

MixerFileDragSource::DragOutcome MixerFileDragSource::runSystemDrag(QMimeData *data)
{
    auto *drag = new QDrag(this);
    // Not a child of this surface, which may go while the drag runs: the drop
    // would count as refused, and the data the other application asks for after
    // the drop would go with it. The application deletes it at the latest.
    drag->setParent(QCoreApplication::instance());
    drag->setMimeData(data);
    const qreal ratio = devicePixelRatioF();
    QPixmap icon = CWIcon::pixmap(QStringLiteral("music.note"), 44, CWColor::of(CWColor::Name::ink, this), ratio);
    if (!icon.isNull()) {
        drag->setPixmap(icon);
        drag->setHotSpot(QPoint(22, 22));
    }
    QPointer<QDrag> guard(drag);
    DragOutcome outcome;
    outcome.action = drag->exec(Qt::CopyAction | Qt::LinkAction, Qt::CopyAction);
    // Not deleted here: on X11 the drag returns at the drop, before the other
    // application has asked for the data, which the drag object still serves;
    // the platform deletes it when that application is done.
    if (guard)
        outcome.droppedOnOwnWindow = drag->target() != nullptr;
    return outcome;
}
