/*
 * Runs the fake web service as a console program around one FakeCratewiseService. main() reads the
 * options, restores the saved state and starts listening; from then on everything happens in the
 * Qt event loop. Two sources drive the service: HTTP requests, announced through requestReceived,
 * and lines on standard input, which runCommand() turns into calls on the same object. Both end in
 * StateWriter::save(), which compares the whole state with the bytes it last wrote. The order in
 * main() matters: the state is loaded and the save hook connected before the port opens, so the
 * first client already meets the restored accounts and events.
 */
#include <cstdio>

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSocketNotifier>

#include "Support/FakeCratewiseService.h"

// The fake web service, standalone and stateful, so the app can be tried on one
// machine: it prints each sign-in code it "sends" and takes guest activity from its
// standard input or from POST /dev/requests.

namespace {

// The help text of --port spells this number out as well, so the two change together.
constexpr quint16 kDefaultPort = 8080;
// A state file past this is not one this service wrote in any sensible session.
constexpr qint64 kMaxStateFileBytes = 64 * 1024 * 1024;

// One text for both the help command and --help. A new guest command needs its line here, its name
// in guestCommands and a branch in runCommand().
const char kCommandHelp[] = "Commands on standard input:\n"
                            "  request <guest code> <trackKey> <title> -- <artist> [-- <table>]\n"
                            "                                   add a guest's song request\n"
                            "  join <guest code> [<table>]      a guest opens the guest page\n"
                            "  vote <guest code> <genre> [-- <table>]\n"
                            "                                   a guest votes for a genre\n"
                            "  feedback <guest code> <text>     a guest leaves private feedback\n"
                            "  tip <guest code>                 a guest taps the tip link\n"
                            "  events                           list every event with its guest code\n"
                            "  help                             show this list\n"
                            "Over HTTP: POST /dev/requests with the form fields code (or token), trackKey,\n"
                            "title, artist and optionally table and artworkUrl.\n";

void say(const QString &text)
{
    // Flushed at once: when standard output is a pipe or a file, the C library holds text back in
    // blocks, and whoever waits for a sign-in code or an answer would see it late.
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// Commands name an event by its guest code, while the service's calls take its token. An empty
// result means the user has already been told, so callers just stop.
QString tokenFor(const FakeCratewiseService &service, const QString &code)
{
    const auto token = service.tokenForGuestCode(code);
    if (token.isEmpty())
        say(QStringLiteral("No event with the guest code \"%1\". Type 'events' to list them.").arg(code));
    return token;
}

void listEvents(const FakeCratewiseService &service)
{
    const auto tokens = service.eventTokens();
    if (tokens.isEmpty()) {
        say(QStringLiteral("No events yet. Create one in the app."));
        return;
    }
    for (const auto &token : tokens) {
        // All five values go into one arg() call, which fills the places in a single pass. With
        // chained calls, an event named "%3" would have its own text replaced by a later value.
        say(QStringLiteral("%1  %2  %3  (%4, %5)")
                .arg(service.guestCodeOf(token), token, service.eventNameOf(token), service.qrModeOf(token),
                     service.isEnded(token) ? QStringLiteral("ended") : QStringLiteral("live")));
    }
}

// One line of standard input; " -- " separates the free-text parts.
void runCommand(FakeCratewiseService &service, const QString &line)
{
    const auto trimmed = line.trimmed();
    if (trimmed.isEmpty())
        return;
    // Runs of spaces count as one separator here. "vote  K7Q2 deep house -- 4" gives the command
    // "vote", the code "K7Q2" and the rest "deep house -- 4".
    const auto command = trimmed.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    const auto code = trimmed.section(QLatin1Char(' '), 1, 1, QString::SectionSkipEmpty);
    const auto rest = trimmed.section(QLatin1Char(' '), 2, -1, QString::SectionSkipEmpty);

    if (command == u"help") {
        std::fputs(kCommandHelp, stdout);
        std::fflush(stdout);
        return;
    }
    if (command == u"events") {
        listEvents(service);
        return;
    }
    // The commands that need a guest code as their second word. The check runs before the one for
    // a missing code, so a mistyped command is reported as unknown and not as incomplete. It also
    // means that whatever passes the branches below can only be "tip".
    static const QStringList guestCommands{QStringLiteral("request"), QStringLiteral("join"), QStringLiteral("vote"),
                                           QStringLiteral("feedback"), QStringLiteral("tip")};
    if (!guestCommands.contains(command)) {
        say(QStringLiteral("Unknown command \"%1\". Type 'help' for the commands.").arg(command));
        return;
    }
    if (code.isEmpty()) {
        say(QStringLiteral("Missing the guest code. Type 'help' for the commands."));
        return;
    }
    if (command == u"request") {
        const auto trackKey = rest.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        // The separator includes its spaces, so a title such as "Up--Down" stays whole. "t1 Blue
        // Song -- The Band -- 4" gives the track key "t1" and the parts "Blue Song", "The Band"
        // and "4". A line that ends in "Blue Song --" has lost its last space to trimming, so it
        // stays one part and gets the usage line.
        const auto parts =
            rest.section(QLatin1Char(' '), 1, -1, QString::SectionSkipEmpty).split(QStringLiteral(" -- "));
        if (trackKey.isEmpty() || parts.size() < 2 || parts.at(0).trimmed().isEmpty()
            || parts.at(1).trimmed().isEmpty()) {
            say(QStringLiteral("Usage: request <guest code> <trackKey> <title> -- <artist> [-- <table>]"));
            return;
        }
        // Looked up only once the form is right, so a malformed line gets the usage text alone.
        const auto token = tokenFor(service, code);
        const auto table = parts.size() > 2 ? parts.at(2).trimmed() : QString();
        if (!token.isEmpty()
            && service.addRequest(token, trackKey, parts.at(0).trimmed(), parts.at(1).trimmed(), table))
            say(QStringLiteral("Requested %1; requests for it: %2.")
                    .arg(trackKey)
                    .arg(service.requestCountOf(token, trackKey)));
        return;
    }
    if (command == u"join") {
        const auto token = tokenFor(service, code);
        // The whole rest is the table, with no separator: "join K7Q2 Table 4" passes "Table 4",
        // and "join K7Q2" passes an empty table.
        if (!token.isEmpty() && service.addJoin(token, rest.trimmed()))
            say(QStringLiteral("A guest joined."));
        return;
    }
    if (command == u"vote") {
        // Splitting an empty text still gives one empty part, so at(0) is valid when no genre was
        // typed.
        const auto parts = rest.split(QStringLiteral(" -- "));
        const auto genre = parts.at(0).trimmed();
        // The lookup is skipped without a genre, since tokenFor() would add its own message about
        // the code to the usage line.
        const auto token = genre.isEmpty() ? QString() : tokenFor(service, code);
        if (genre.isEmpty())
            say(QStringLiteral("Usage: vote <guest code> <genre> [-- <table>]"));
        else if (!token.isEmpty()
                 && service.addVote(token, genre, parts.size() > 1 ? parts.at(1).trimmed() : QString()))
            say(QStringLiteral("Voted for %1.").arg(genre));
        return;
    }
    if (command == u"feedback") {
        // The text is not split, so feedback may itself contain " -- ".
        const auto token = rest.trimmed().isEmpty() ? QString() : tokenFor(service, code);
        if (rest.trimmed().isEmpty())
            say(QStringLiteral("Usage: feedback <guest code> <text>"));
        else if (!token.isEmpty() && service.addFeedback(token, rest.trimmed()))
            say(QStringLiteral("Feedback left."));
        return;
    }
    // tip
    const auto token = tokenFor(service, code);
    // Words after the code are ignored.
    if (!token.isEmpty() && service.addTipTap(token))
        say(QStringLiteral("Tip link tapped."));
}

// Loads the saved state, if any. A file that cannot be read is moved aside (kept
// for a look, never overwritten) and the service starts empty.
void loadState(FakeCratewiseService &service, const QString &path)
{
    QFile file(path);
    // No file yet is the normal first run with --state, so nothing is said.
    if (!file.exists())
        return;
    // Collects the reason from whichever step fails. Only a successful restoreState() returns
    // early; every other way falls through to the code that moves the file aside.
    QString why;
    if (!file.open(QIODevice::ReadOnly)) {
        why = file.errorString();
    } else if (file.size() > kMaxStateFileBytes) {
        why = QStringLiteral("it is larger than %1 MiB").arg(kMaxStateFileBytes / (1024 * 1024));
    } else {
        QJsonParseError parseError;
        // The read has the same limit as the size check, so memory use stays bounded even if the
        // file grows in between.
        const auto document = QJsonDocument::fromJson(file.read(kMaxStateFileBytes), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            why = QStringLiteral("not JSON: %1").arg(parseError.errorString());
        else if (!document.isObject())
            why = QStringLiteral("not a JSON object");
        else if (service.restoreState(document.object(), &why))
            return;
    }
    file.close();
    const auto aside = path + QStringLiteral(".broken");
    // QFile::rename() refuses to replace an existing file, so an older .broken copy has to go
    // first. Only the latest one is kept.
    QFile::remove(aside);
    const bool kept = QFile::rename(path, aside);
    say(QStringLiteral("The saved state %1 could not be read (%2); starting with no accounts or events.%3")
            .arg(path, why, kept ? QStringLiteral(" The file is kept as %1.").arg(aside) : QString()));
}

// Writes the state when it changed since the last write; whole or not at all.
class StateWriter {
public:
    // Keeps a reference, so the service must outlive the writer; main() declares the service first
    // for that order. m_written starts empty, so the first save() writes the file even when the
    // state was just restored unchanged.
    StateWriter(const FakeCratewiseService &service, QString path)
        : m_service(service)
        , m_path(std::move(path))
    {}

    void save()
    {
        // Without --state the service lives in memory only.
        if (m_path.isEmpty())
            return;
        // The whole state is serialised on each call, and the bytes serve as the change check.
        // QJsonObject keeps its keys sorted, so equal objects give equal bytes.
        const auto bytes = QJsonDocument(m_service.saveState()).toJson(QJsonDocument::Compact);
        if (bytes == m_written)
            return;
        // QSaveFile writes to a temporary file and puts it in place in commit(). If a step fails,
        // the previous state file stays as it was.
        QSaveFile file(m_path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) {
            m_written = bytes;
            m_failing = false;
            return;
        }
        // Reported once per run of failures, not on each request. m_written keeps its old value,
        // so the next call tries again even if the state has not changed since; a success arms the
        // message again.
        if (!m_failing)
            say(QStringLiteral("Could not save the state to %1: %2").arg(m_path, file.errorString()));
        m_failing = true;
    }

private:
    const FakeCratewiseService &m_service;
    QString m_path;
    // The bytes last committed to the file, not those last tried.
    QByteArray m_written;
    bool m_failing = false;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("cratewise-devservice"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Cratewise development service on 127.0.0.1: a stateful stand-in for the web service.\n"
                       "Sign-in codes are printed here instead of being e-mailed.\n\n")
        + QString::fromUtf8(kCommandHelp));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (default 8080)."),
                                        QStringLiteral("port"), QString::number(kDefaultPort));
    const QCommandLineOption devCodeOption(QStringLiteral("dev-code"),
                                           QStringLiteral("Also return each sign-in code in the reply (\"devCode\")."));
    const QCommandLineOption stateOption(
        QStringLiteral("state"),
        QStringLiteral("Keep accounts, sign-in sessions and events in this file across restarts."),
        QStringLiteral("file"));
    parser.addOption(portOption);
    parser.addOption(devCodeOption);
    parser.addOption(stateOption);
    // Ends the program itself for --help and for unknown options.
    parser.process(app);

    bool validPort = false;
    // The conversion fails for text and for numbers above 65535: "70000" leaves validPort false.
    // Bad options end with 2, a port that cannot be opened with 1.
    const auto port = parser.value(portOption).toUShort(&validPort);
    if (!validPort) {
        std::fprintf(stderr, "Invalid port: %s\n", qPrintable(parser.value(portOption)));
        return 2;
    }

    FakeCratewiseService service;
    // The switches are set before start(), so they hold from the first request on.
    service.setPrintCodes(true);
    service.setDevEndpointsEnabled(true);
    service.setReturnDevCode(parser.isSet(devCodeOption));
    const auto statePath = parser.value(stateOption);
    if (!statePath.isEmpty())
        loadState(service, statePath);
    StateWriter state(service, statePath);
    // Each change is on disk before the next call, so stopping the service at any
    // moment loses nothing.
    QObject::connect(&service, &FakeCratewiseService::requestReceived, &app, [&state] { state.save(); });
    if (!service.start(port)) {
        std::fprintf(stderr, "Could not listen on 127.0.0.1:%u (is the port in use?)\n", unsigned(port));
        return 1;
    }
    say(QStringLiteral("Cratewise development service on %1 - sign-in codes print here; "
                       "add a request: request <guest code> <trackKey> <title> -- <artist> "
                       "(type 'help' for more)")
            .arg(service.baseUrl().toString()));

    // Raw reads, not stdio, so that several lines arriving at once are all handled.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    // Bytes of a line that has not ended yet, kept between reads: one line can arrive in two
    // reads, and one read can bring several lines.
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const auto got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // At the end of input the descriptor stays readable, so an enabled notifier would fire
        // without pause. This is what happens when the service runs with its input from /dev/null.
        if (got <= 0) {
            input.setEnabled(false); // end of input: keep serving
            return;
        }
        pending.append(chunk, got);
        qsizetype newline;
        // Text is decoded only once a line is complete, so a UTF-8 character split between two
        // reads comes out whole. The newline byte never occurs inside a multi-byte character.
        while ((newline = pending.indexOf('\n')) >= 0) {
            const auto line = QString::fromUtf8(pending.left(newline));
            pending.remove(0, newline + 1);
            runCommand(service, line);
        }
        // Typed commands call the service directly, without an HTTP request, so they are saved
        // here, once for all the lines of a read. If nothing changed, the byte comparison makes
        // this a no-op.
        state.save();
    });

    return app.exec();
}
