// cratewise_drop_target: a small window of another process that takes file
// drops, standing in for a deck of DJ software in tests that drag out of the
// app. It prints "ready" once its window is shown, then one "dropped <uri>"
// line per URI of each drop it accepts (text/uri-list only; it takes a copy
// or link, never a move). It says "entered" when a drag it takes enters; with
// --refuse it turns every drag away, saying "refused" when one enters.
//   cratewise_drop_target [--refuse] [--place X,Y,W,H]

#include <cstdio>

#include <QApplication>
#include <QCommandLineParser>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {

void say(const QByteArray &line)
{
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Deck final : public QLabel {
public:
    explicit Deck(bool refuse)
        : m_refuse(refuse)
    {
        setAcceptDrops(true);
        setAlignment(Qt::AlignCenter);
        setText(refuse ? QStringLiteral("Deck (refuses drops)") : QStringLiteral("Deck"));
    }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        decide(event);
        if (m_refuse)
            say("refused");
        else if (event->isAccepted())
            say("entered");
    }
    void dragMoveEvent(QDragMoveEvent *event) override { decide(event); }
    void dropEvent(QDropEvent *event) override
    {
        if (!takes(event)) {
            event->ignore();
            return;
        }
        event->setDropAction(chosenAction(event));
        event->accept();
        for (const QByteArray &line : event->mimeData()->data(QStringLiteral("text/uri-list")).split('\n')) {
            const QByteArray uri = line.trimmed();
            if (!uri.isEmpty() && !uri.startsWith('#'))
                say("dropped " + uri);
        }
    }

private:
    bool takes(const QDropEvent *event) const
    {
        return !m_refuse && event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))
               && (event->possibleActions() & (Qt::CopyAction | Qt::LinkAction));
    }
    static Qt::DropAction chosenAction(const QDropEvent *event)
    {
        return event->possibleActions() & Qt::CopyAction ? Qt::CopyAction : Qt::LinkAction;
    }
    void decide(QDragMoveEvent *event)
    {
        if (takes(event)) {
            event->setDropAction(chosenAction(event));
            event->accept();
        } else {
            event->ignore();
        }
    }

    bool m_refuse;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption refuse(QStringLiteral("refuse"), QStringLiteral("Turn every drag away."));
    // Not "geometry" or "title": QApplication takes those on X11 itself.
    const QCommandLineOption place(QStringLiteral("place"), QStringLiteral("Window place and size."),
                                   QStringLiteral("X,Y,W,H"), QStringLiteral("1200,100,300,300"));
    parser.addOptions({refuse, place});
    parser.addHelpOption();
    parser.process(app);

    const QStringList rect = parser.value(place).split(QLatin1Char(','));
    if (rect.size() != 4) {
        std::fputs("--place takes X,Y,W,H\n", stderr);
        return 2;
    }
    Deck deck(parser.isSet(refuse));
    deck.setWindowTitle(QStringLiteral("Deck"));
    deck.setGeometry(rect[0].toInt(), rect[1].toInt(), rect[2].toInt(), rect[3].toInt());
    deck.show();
    // Ready once the window is on the screen and the event loop runs.
    QTimer::singleShot(0, &deck, [] { say("ready"); });
    return app.exec();
}
