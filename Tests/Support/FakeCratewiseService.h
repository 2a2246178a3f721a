#pragma once

#include <optional>

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

class QHttpServerRequest;
class QTcpSocket;

// A stand-in for the Cratewise web service on 127.0.0.1: it answers every call the
// app makes, keeps accounts, sign-in sessions and events in memory, records what it
// received, and can be scripted per path (status, body, delay, dropped connection,
// Set-Cookie). Tests use it directly; `cratewise-devservice` runs it standalone.
//
// Default answers (JSON bodies; failures are {"ok":false,"error":<code>}):
// - POST /api/auth/request-code {email}: 200 {"ok":true,"sent":true[,"devCode"]};
//   400 bad_email for an address that is not one, 400 bad_input for a body without it.
// - POST /api/auth/verify-code {email, code}: 200 {"ok":true,"needsName"} with the
//   qv_dj session cookie (30 days); 400 invalid for a wrong code. Codes are single-use;
//   accounts are keyed by the trimmed, lower-cased address.
// - Every other /api call needs a signed-in qv_dj cookie (401 unauthorized), except the
//   summary, which the console token alone opens. Per-event calls answer 404 for a token
//   that is unknown or another DJ's (checked after the cookie). Form posts without the
//   form content type, or with a bad value, get 400; a wrong method gets 405.
// - Form posts answer {"ok":true}; POST /api/sessions answers {"ok":true,"id",
//   "consoleToken","code"}. Lists and records use the app's field names exactly.
//
// Owner: the test or the dev-service main. Thread: the thread it lives on (the GUI
// thread); every method must be called there. Cancellation: destroying it closes the
// listening socket; delayed replies to connections that are gone are skipped.
class FakeCratewiseService final : public QAbstractHttpServer {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeCratewiseService)

public:
    struct RecordedRequest {
        QByteArray method;
        // Path and query (without the '?') as sent, still percent-encoded: %2F stays %2F.
        // They pass through QUrl, which writes hex digits in upper case and decodes
        // escaped unreserved characters (%7E becomes ~), as Qt clients already send them.
        QByteArray path;
        QByteArray query;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const; // case-insensitive; empty when missing
        bool hasHeader(const QByteArray &name) const;
        // Fields of an application/x-www-form-urlencoded body ('+' is a space).
        QMap<QString, QString> formFields() const;
        QString formField(const QString &name) const;
        bool hasFormField(const QString &name) const;
        // The value of a named cookie from the Cookie header; empty when missing.
        QByteArray cookie(const QByteArray &name) const;
    };

    struct Profile {
        QString instagram;
        QString website;
        QString tipLink;
        QString tipHandle;
        bool tipPrompt = false;
        QJsonArray reviewLinks; // objects with "label" and "url"

        bool operator==(const Profile &) const = default;
    };

    static constexpr qint64 kDefaultHugeBodySize = 10 * 1024 * 1024;
    static inline const QByteArray kSessionCookieName = QByteArrayLiteral("qv_dj");

    explicit FakeCratewiseService(QObject *parent = nullptr);
    ~FakeCratewiseService() override;

    // Listens on 127.0.0.1 only; port 0 picks a free one.
    bool start(quint16 port = 0);
    quint16 port() const;
    QUrl baseUrl() const; // http://127.0.0.1:PORT

    // Recording.
    QList<RecordedRequest> requests() const;
    QList<RecordedRequest> requestsTo(const QByteArray &path) const;
    RecordedRequest lastRequest() const;
    void clearRequests();

    // Scenarios for the next request whose path (without query, as sent) equals `path`.
    // Each call queues one use. A request takes at most one reply override (replyNext,
    // failNext, dropNext, hugeBodyNext), one delay and one Set-Cookie, so a delay or a
    // cookie combines with an override or with the normal answer. An overridden
    // request changes no state.
    void replyNext(const QByteArray &path, int status, const QByteArray &body,
                   const QByteArray &contentType = QByteArrayLiteral("application/json"));
    void failNext(const QByteArray &path, int status);
    void delayNext(const QByteArray &path, int ms);
    // Closes the connection without a reply. Qt's HTTP client resends a GET once,
    // at once and on a new connection, when its connection closes before any reply
    // (unless the same connection slot has just failed); that resend is recognised as
    // the same method, path, query and body arriving within two seconds, and is dropped
    // too and not recorded, so the caller sees the failure. Heuristic: with several
    // calls in flight at once the resend may be misjudged.
    void dropNext(const QByteArray &path);
    void hugeBodyNext(const QByteArray &path, qint64 bytes = kDefaultHugeBodySize);
    // Answers with a redirect to `location`.
    void redirectNext(const QByteArray &path, int status, const QUrl &location);
    // Handles the request as usual (state changes, a new event is made), then
    // closes the connection without sending the reply. A resend is recorded and
    // handled like any request.
    void closeAfterHandlingNext(const QByteArray &path);
    // A 200 reply that promises `bytes` and then sends one byte every `intervalMs`
    // until the client goes away.
    void dripNext(const QByteArray &path, int intervalMs, qint64 bytes = 1000000);
    // Headers promising `promisedLength` bytes, then `body` and a closed connection.
    void shortBodyNext(const QByteArray &path, const QByteArray &body, qint64 promisedLength);
    // A 200 reply without a length whose body never ends (until the client goes away).
    void endlessBodyNext(const QByteArray &path);
    void setCookieNext(const QByteArray &path, const QByteArray &setCookieHeader);
    void clearScenarios();

    // Options.
    void setReturnDevCode(bool on);       // request-code replies carry "devCode"
    void setPrintCodes(bool on);          // print each sign-in code on stdout
    void setDevEndpointsEnabled(bool on); // serve POST /dev/requests
    // When off, the per-event console calls accept the console token alone.
    void setConsoleNeedsSignIn(bool on);

    // Accounts and sign-in. The profile's display name is the account's.
    void addAccount(const QString &email, const QString &displayName = {});
    QByteArray signIn(const QString &email);     // returns a fresh qv_dj cookie value
    QString codeFor(const QString &email) const; // the last code sent, until verified
    bool hasAccount(const QString &email) const;
    QString displayNameOf(const QString &email) const;
    void setDisplayName(const QString &email, const QString &displayName);
    Profile profileOf(const QString &email) const;
    void setProfile(const QString &email, const Profile &profile);
    bool isSignedIn(const QByteArray &cookieValue) const;
    int sessionCountOf(const QString &email) const;
    // The service no longer knows any sign-in of `email` (a restart that lost them,
    // a revocation): calls with their cookies get 401 from now on.
    void forgetSessionsOf(const QString &email);

    // Events. Times are UTC; expiresAt defaults to twelve hours after creation.
    QString addEvent(const QString &email, const QString &eventName,
                     const QString &qrMode = QStringLiteral("per_table"), QDateTime expiresAt = {});
    QStringList eventTokensOf(const QString &email) const; // newest first
    QStringList eventTokens() const;                       // every account's, newest first
    QString guestCodeOf(const QString &token) const;
    QString tokenForGuestCode(const QString &code) const;
    QString eventNameOf(const QString &token) const;
    QString qrModeOf(const QString &token) const;
    QString modeOf(const QString &token) const;
    void setModeOf(const QString &token, const QString &mode); // dinner included
    std::optional<qint64> guestCountOf(const QString &token) const;
    QStringList playedOf(const QString &token) const; // track keys, in the order played
    bool isEnded(const QString &token) const;         // ended by the DJ or past its expiry
    QDateTime expiresAtOf(const QString &token) const;
    void setExpiresAt(const QString &token, const QDateTime &expiresAt);

    // Guest activity. Each returns false for an unknown token or track.
    bool addRequest(const QString &token, const QString &trackKey, const QString &title, const QString &artist,
                    const QString &table = {});
    qint64 requestCountOf(const QString &token, const QString &trackKey) const;
    QString trackStateOf(const QString &token, const QString &trackKey) const;
    bool setTrackState(const QString &token, const QString &trackKey, const QString &state);
    bool setPinned(const QString &token, const QString &trackKey, bool pinned);
    bool setArtworkUrl(const QString &token, const QString &trackKey, const QString &url);
    bool addJoin(const QString &token, const QString &table = {});
    bool addVote(const QString &token, const QString &genre, const QString &table = {});
    bool addFeedback(const QString &token, const QString &body);
    bool addTipTap(const QString &token);
    bool setTableCount(const QString &token, qint64 tables);

    // The records as this service sends them, for tests that compare.
    QJsonObject consolePayloadOf(const QString &token) const;
    QJsonObject summaryOf(const QString &token, std::optional<qint64> tables = {}) const;

    // What the development service keeps across restarts: accounts with their profiles,
    // sign-in sessions, and events with their guest activity; not the recorded
    // requests, the scenarios or unused sign-in codes. restoreState replaces all of
    // it, or, for a state it cannot read or one past the bounds, changes nothing and
    // says why in `error`.
    QJsonObject saveState() const;
    bool restoreState(const QJsonObject &state, QString *error);

Q_SIGNALS:
    void requestReceived();

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Reply {
        int status = 200;
        QByteArray contentType = QByteArrayLiteral("application/json");
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
    };
    struct Override {
        enum class Kind { Reply, Drop, HugeBody, CloseAfterHandling, Drip, ShortBody, Endless };
        Kind kind = Kind::Reply;
        Reply reply;
        qint64 bytes = 0;
        int intervalMs = 0;
    };
    struct Scenarios {
        QList<Override> overrides;
        QList<int> delays;
        QList<QByteArray> cookies;
        bool isEmpty() const { return overrides.isEmpty() && delays.isEmpty() && cookies.isEmpty(); }
    };
    struct PendingDrop {
        RecordedRequest request;
        QDateTime until;
    };
    struct Track {
        QString trackKey;
        QString title;
        QString artist;
        QString artworkUrl;
        qint64 requests = 0;
        QStringList tables;
        qint64 untabled = 0;
        QString state = QStringLiteral("pending");
        bool pinned = false;
        QString firstRequestedAt;
    };
    struct Tally {
        QString genre;
        qint64 count = 0;
        QStringList tables;
        qint64 untabled = 0;
    };
    struct Event {
        QString id;
        QString token;
        QString code;
        QString name;
        QString qrMode;
        QString mode = QStringLiteral("dancing");
        QString owner; // account key
        QDateTime createdAt;
        QDateTime expiresAt;
        quint64 sequence = 0;
        bool ended = false;
        std::optional<qint64> guestCount;
        QList<Track> tracks;
        QStringList played;
        qint64 joined = 0;
        QStringList joinedTables;
        QList<Tally> tallies;
        QStringList votingTables;
        qint64 voters = 0;
        QList<QPair<QString, QString>> feedback; // body, createdAt
        qint64 tipTaps = 0;
        qint64 tableCount = 0; // 0: derived from the tables seen
    };
    struct Account {
        QString email;
        QString displayName;
        Profile profile;
    };

    Reply route(const RecordedRequest &request);
    Reply routeAuth(const RecordedRequest &request, const QByteArray &action);
    Reply routeConsole(const RecordedRequest &request, const QString &token, const QByteArray &action);
    Reply routeDev(const RecordedRequest &request);
    Reply requestCode(const RecordedRequest &request);
    Reply verifyCode(const RecordedRequest &request);
    Reply profileCall(const RecordedRequest &request, const QString &accountKey);
    Reply sessionsCall(const RecordedRequest &request, const QString &accountKey);
    std::optional<QString> accountOf(const RecordedRequest &request) const;
    bool swallowResend(const RecordedRequest &request);
    void writeReply(QTcpSocket *socket, const Reply &reply, bool close) const;
    static void drip(QTcpSocket *socket, int intervalMs);
    static void pourEndlessly(QTcpSocket *socket);

    static Reply json(int status, const QJsonObject &object);
    static Reply json(int status, const QJsonArray &array);
    static Reply error(int status, const QString &code);
    static Reply ok();

    Event *event(const QString &token);
    const Event *event(const QString &token) const;
    Track *track(Event &event, const QString &trackKey);
    QStringList sortedEventTokens(const QString &ownerKey) const; // empty key: all
    QString newUniqueToken() const;
    QString newUniqueGuestCode() const;
    static QString accountKey(const QString &email);

    QList<RecordedRequest> m_requests;
    QHash<QByteArray, Scenarios> m_scenarios;
    QList<PendingDrop> m_pendingDrops;
    bool m_lastExchangeDropped = false;
    QHash<QString, Account> m_accounts;
    QHash<QString, QString> m_codes;       // account key -> code
    QHash<QByteArray, QString> m_sessions; // cookie value -> account key
    QHash<QString, Event> m_events;        // console token -> event
    quint64 m_eventSequence = 0;
    quint16 m_port = 0;
    bool m_returnDevCode = false;
    bool m_printCodes = false;
    bool m_devEndpoints = false;
    bool m_consoleNeedsSignIn = true;
};
