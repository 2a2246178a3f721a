#pragma once

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <QCoroFuture>
#include <QCoroTask>
#include <QtConcurrent/QtConcurrentRun>

#include "Models/JsonDecoder.h"
#include "Networking/ServiceResult.h"

class QNetworkReply;

// Form fields of a post; the service reads them by name, so order carries no meaning.
using FormFields = QList<std::pair<QString, QString>>;

// The request shapes every call of the web service uses. Stateless: each call is
// one exchange through NetworkSession; the reply is owned by the call's coroutine
// and aborted if that coroutine is destroyed. GUI thread only.
// Every exchange is bounded: its time-out covers the whole exchange, its body
// stops at kMaxReplyBytes, redirects are not followed and a post is never resent.
namespace HTTPSupport {

inline constexpr int kDefaultTimeoutSeconds = 60;
// A reply body past this size is abandoned as a failure.
inline constexpr qint64 kMaxReplyBytes = 16 * 1024 * 1024;
// The request attribute holding the whole exchange's time-out in milliseconds.
inline constexpr QNetworkRequest::Attribute kTimeoutAttribute = QNetworkRequest::User;

// Posts `body` as JSON and returns the reply body whatever the HTTP status.
QCoro::Task<ServiceBodyResult> postJSONRaw(QString path, QUrl baseURL, QJsonObject body,
                                           std::optional<int> timeoutSeconds = std::nullopt);

// Posts a form with the client header; the reply must have a 2xx status.
QCoro::Task<ServiceBodyResult> postForm(QString path, QUrl baseURL, FormFields form);

// A reply body in the pieces it arrived in. A long reply arrives in pieces of
// megabytes; copying them into one array is left to whoever reads the body, so
// a body decoded on a pool thread is joined there too.
using BodyPieces = QList<QByteArray>;
QByteArray joined(const BodyPieces &pieces);
qsizetype totalSize(const BodyPieces &pieces);

// GETs `path`; the reply must have a 2xx status.
QCoro::Task<ServiceBodyResult> getRaw(QString path, QUrl baseURL, bool nativeHeader);
// The same, with the body as it arrived. Used by getJSON.
QCoro::Task<ServiceResult<BodyPieces>> getPieces(QString path, QUrl baseURL, bool nativeHeader);

template <typename T>
struct Decoded {
    std::optional<T> value;
    QString detail;
};

// Reading a reply is pure work on its bytes; a long one is read on a pool thread
// so the window keeps answering.
template <typename T>
Decoded<T> decodeBody(const QByteArray &body)
{
    Decoded<T> decoded;
    decoded.value = decodeJSON<T>(body, &decoded.detail);
    return decoded;
}

inline constexpr qsizetype kDecodeInPlaceBytes = 8 * 1024;

namespace detail {

// What a pool run hands back. `result` is written on the pool thread before the
// hand-back is posted; `abandoned` is only touched on the GUI thread.
template <typename T>
struct PoolHandOff {
    std::optional<T> result;
    std::coroutine_handle<> waiting;
    bool abandoned = false;
};

// Awaits `work()` run by QtConcurrent::run, resuming with one posted call on the
// GUI thread. A QFuture's watcher posts an event for every step of the run (six
// or so for one decode), and a poll cycle decodes five replies.
template <typename T, typename Work>
class OnPool
{
public:
    explicit OnPool(Work work) : m_work(std::move(work)) {}
    // The awaiting coroutine may be destroyed while the run goes on: nothing resumes it then.
    ~OnPool()
    {
        if (m_state)
            m_state->abandoned = true;
    }
    OnPool(OnPool &&) noexcept = default;
    OnPool &operator=(OnPool &&) = delete;
    Q_DISABLE_COPY(OnPool)

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting)
    {
        m_state->waiting = waiting;
        // The run is followed through the shared state, not its future.
        (void)QtConcurrent::run([work = std::move(m_work), state = m_state]() mutable {
            state->result.emplace(work());
            // None while the application shuts down: nothing is resumed then.
            QCoreApplication *const app = QCoreApplication::instance();
            if (!app)
                return;
            QMetaObject::invokeMethod(
                app,
                [state] {
                    if (!state->abandoned)
                        state->waiting.resume();
                },
                Qt::QueuedConnection);
        });
    }
    T await_resume() { return std::move(*m_state->result); }

private:
    Work m_work;
    std::shared_ptr<PoolHandOff<T>> m_state = std::make_shared<PoolHandOff<T>>();
};

} // namespace detail

// GETs `path` and reads the body with `decode` (a callable taking the body and
// giving a Decoded<T>), on a pool thread when the body is long. Whatever the
// caller can work out from the value alone belongs in `decode` too: it then
// costs the GUI thread nothing.
template <typename T, typename Decode>
QCoro::Task<ServiceResult<T>> getDecoded(QString path, QUrl baseURL, bool nativeHeader, Decode decode)
{
    ServiceResult<BodyPieces> body = co_await getPieces(std::move(path), std::move(baseURL), nativeHeader);
    if (!body)
        co_return body.error();
    // g++ 12 miscompiles a co_await inside a conditional expression: plain statements.
    Decoded<T> decoded;
    if (totalSize(body.value()) <= kDecodeInPlaceBytes) {
        decoded = decode(joined(body.value()));
    } else {
        auto work = [decode = std::move(decode), pieces = std::move(body).value()] { return decode(joined(pieces)); };
        decoded = co_await detail::OnPool<Decoded<T>, decltype(work)>(std::move(work));
    }
    if (!decoded.value)
        co_return CratewiseError::decoding(decoded.detail);
    co_return std::move(*decoded.value);
}

template <typename T>
QCoro::Task<ServiceResult<T>> getJSON(QString path, QUrl baseURL, bool nativeHeader)
{
    return getDecoded<T>(std::move(path), std::move(baseURL), nativeHeader, &decodeBody<T>);
}

QByteArray formEncode(const FormFields &form);

// The failure for an HTTP status, or none for 2xx.
std::optional<CratewiseError> checkStatus(int httpStatus);

// Replaces every call's time-out (tests); nullopt restores the real ones.
void setTimeoutOverride(std::optional<std::chrono::milliseconds> timeout);

// `text` as one percent-encoded path segment: "/", "?", "#" and "%" can't
// escape it. Text that needs no encoding comes back unchanged.
QString pathSegment(const QString &text);

} // namespace HTTPSupport
