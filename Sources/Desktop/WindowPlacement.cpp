#include "Desktop/WindowPlacement.h"

#include <algorithm>

#include <QAction>
#include <QCursor>
#include <QDialog>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "DesignSystem/Colors.h"
#include "Desktop/WindowEdge.h"

namespace WindowPlacement {

namespace {

// How far a window opened from another sits from that one's corner, so both show.
constexpr int kCascadeOffset = 32;

// Room left for a panel the desktop does not report: a Wayland compositor never
// tells its clients where its panels are, so it reports the whole screen as free.
constexpr int kUnreportedPanel = 48;

// The frame of a window whose frame is not known: one not yet shown, or one whose
// title bar the desktop draws outside it (Qt is not told its size). A title bar
// and thin borders, as desktops commonly draw them.
constexpr QMargins kTypicalFrame{4, 40, 4, 4};

constexpr char kCarriedIntoSheets[] = "cwCarriedIntoSheets";

// The commands of `window` that its sheets answer: its own and those of its menus,
// and for a sheet of a sheet those its window was given.
QList<QAction *> carriedCommands(QWidget *window)
{
    QList<QAction *> out;
    const QList<QAction *> candidates = window->actions() + window->findChildren<QAction *>();
    for (QAction *action : candidates) {
        if (action->property(kCarriedIntoSheets).toBool() && !out.contains(action))
            out.append(action);
    }
    return out;
}

QScreen *screenFor(const QWidget *origin)
{
    if (origin)
        return origin->window()->screen();
    if (QScreen *underPointer = QGuiApplication::screenAt(QCursor::pos()))
        return underPointer;
    return QGuiApplication::primaryScreen();
}

// A window's frame is only known once it is on screen: the window it opens from
// has the same decorations.
QMargins frameOf(const QWidget *origin)
{
    const QWindow *handle = origin ? origin->window()->windowHandle() : nullptr;
    const QMargins known = handle && handle->isVisible() ? handle->frameMargins() : QMargins();
    return known.isNull() ? kTypicalFrame : known;
}

// The size a window's content may take on `screen` with `frame` around it.
QSize roomOn(const QScreen *screen, QMargins frame)
{
    QSize area = screen->availableGeometry().size();
    if (screen->availableGeometry() == screen->geometry())
        area.rheight() -= kUnreportedPanel;
    return area.shrunkBy(frame);
}

// `size` and, where it stands in the way, the widget's minimum bounded to `room`.
// Its maximum stays: the window grows when maximised, made full screen or moved
// to a larger screen, and a compositor ends a client whose maximised window keeps
// a smaller size than it was given.
void shrinkTo(QWidget *widget, QSize size, QSize room)
{
    if (widget->minimumWidth() > room.width() || widget->minimumHeight() > room.height())
        widget->setMinimumSize(widget->minimumSize().boundedTo(room));
    widget->resize(size.boundedTo(room));
}

// Shrinks a sheet that would not fit when it shows: its size is known only then.
class SheetFitter final : public QObject {
public:
    explicit SheetFitter(QDialog *dialog)
        : QObject(dialog)
    {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (event->type() != QEvent::Show || !dialog)
            return false;
        // Sized by its content: cutting it would hide what it shows.
        if (dialog->layout() && dialog->layout()->sizeConstraint() == QLayout::SetFixedSize)
            return false;
        const QWidget *window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        const QSize room = roomOn(screenFor(window), frameOf(window));
        if (dialog->width() > room.width() || dialog->height() > room.height())
            shrinkTo(dialog, dialog->size(), room);
        // QDialog centres it over its window and inside the area next.
        return false;
    }
};

} // namespace

void place(QWidget *window, const QWidget *origin)
{
    const QWidget *from = origin ? origin->window() : nullptr;
    QScreen *screen = screenFor(from);
    const QRect area = screen->availableGeometry();
    const QMargins frame = frameOf(from);
    const QSize room = roomOn(screen, frame);
    shrinkTo(window, window->size(), room);

    const QSize outer = window->size().grownBy(frame);
    // Next to a window it opens from; from a popup (the tray panel) or nothing, in the middle.
    const bool cascades = from && from->isVisible() && from->windowType() == Qt::Window;
    QPoint topLeft = cascades ? from->frameGeometry().topLeft() + QPoint(kCascadeOffset, kCascadeOffset)
                              : area.center() - QPoint(outer.width() / 2, outer.height() / 2);
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    topLeft.setY(std::clamp(topLeft.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    window->setScreen(screen);
    window->move(topLeft);
}

void makeSheet(QDialog *dialog)
{
    if (WindowEdge::framesAreDrawnByTheApp()) {
        // The frame Qt draws there always carries minimise and maximise; a sheet
        // has its own title and close button, so it goes without the frame.
        dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        new WindowEdge(dialog);
    } else {
        dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    }
    dialog->setWindowModality(Qt::WindowModal);
    // Its window's colours, for the stock widgets (steppers, scroll bars) too.
    CWColor::setWindowAppearance(dialog, CWColor::appearanceOf(dialog->parentWidget()));
    dialog->installEventFilter(new SheetFitter(dialog));
    if (QWidget *parent = dialog->parentWidget())
        dialog->addActions(carriedCommands(parent->window()));
    // Close Window closes the window that has the keyboard: the sheet, as its close button does.
    auto *close = new QAction(dialog);
    close->setShortcut(QKeySequence::Close);
    QObject::connect(close, &QAction::triggered, dialog, &QWidget::close);
    dialog->addAction(close);
}

void carryIntoSheets(QAction *action)
{
    action->setProperty(kCarriedIntoSheets, true);
}

} // namespace WindowPlacement
