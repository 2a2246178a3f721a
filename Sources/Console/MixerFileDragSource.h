#pragma once

#include <functional>

#include <QPoint>
#include <QString>
#include <QWidget>

class QMimeData;

// A drag surface laid over a control: it draws nothing, shows an open hand,
// and offers one local file to other applications. A press and release
// without moving 3 pixels is a click (`onClick`); moving further starts a
// drag of the file's URL (text/uri-list only, copy or link, never move), and
// a drop that another application accepted runs `onAccepted`. A drop on one
// of our own windows, a refused drop and a cancelled drag run nothing. When
// the file is gone the drag does not start and the release still clicks.
// A file provider, when set, names the file as the drag starts, so the drag
// hands over what is right at that moment, not what was right when the
// surface was last set up.
// `draggingChanged` says when a drag starts and ends (not when the surface
// goes during its own drag).
// Owner: its parent control. Thread: GUI only.
class MixerFileDragSource final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MixerFileDragSource)

public:
    static constexpr qreal kDragThreshold = 3;

    // Runs the system drag and returns the action the target chose and whether it
    // landed in one of our own windows. Replaceable for tests.
    struct DragOutcome {
        Qt::DropAction action = Qt::IgnoreAction;
        bool droppedOnOwnWindow = false;
    };
    using DragRunner = std::function<DragOutcome(MixerFileDragSource *, QMimeData *)>;

    MixerFileDragSource(QString filePath, QString help, std::function<void()> onClick, std::function<void()> onAccepted,
                        QWidget *parent = nullptr);

    // Asked for the file to offer as a drag starts; empty: no drag.
    using FileProvider = std::function<QString()>;

    void setFilePath(const QString &filePath) { m_filePath = filePath; }
    const QString &filePath() const { return m_filePath; }
    void setFileProvider(FileProvider provider) { m_fileProvider = std::move(provider); }
    void setHelp(const QString &help);
    void setOnClick(std::function<void()> onClick) { m_onClick = std::move(onClick); }
    void setOnAccepted(std::function<void()> onAccepted) { m_onAccepted = std::move(onAccepted); }
    bool isDragging() const { return m_dragging; }

    void setDragRunner(DragRunner runner) { m_runner = std::move(runner); }

    // The data a drag of `filePath` offers: its file URL as text/uri-list, nothing else.
    static QMimeData *mimeDataFor(const QString &filePath);
    // Whether a drag that ended so counts as taken by another application.
    static bool isAcceptedDrop(const DragOutcome &outcome);

Q_SIGNALS:
    void draggingChanged(bool dragging);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void startDrag(const QString &filePath);
    DragOutcome runSystemDrag(QMimeData *data);

    QString m_filePath;
    FileProvider m_fileProvider;
    std::function<void()> m_onClick;
    std::function<void()> m_onAccepted;
    DragRunner m_runner;
    std::optional<QPointF> m_pressPoint;
    bool m_dragging = false;
};
