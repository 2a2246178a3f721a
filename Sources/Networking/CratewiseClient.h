#pragma once

#include <memory>
#include <optional>

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include "Models/ConsoleModels.h"
#include "Models/ConsoleStateReader.h"
#include "Networking/HTTPSupport.h"
#include "Networking/ServiceResult.h"

// The client of one live event's console, addressed by its console token.
// A small value; each call copies what it needs. GUI thread only.
class CratewiseClient {
public:
    CratewiseClient(QUrl baseURL, QString token)
        : m_baseURL(std::move(baseURL))
        , m_token(std::move(token))
    {}

    const QUrl &baseURL() const { return m_baseURL; }
    const QString &token() const { return m_token; }

    // The state is read as it arrives (ConsoleStateReader): a guest's oversized
    // field is cut or its request dropped, so the state may arrive larger than
    // any other reply, up to kMaxStateReplyBytes, while what is kept of it stays
    // bounded. What is read costs time, which the call's time-out bounds.
    static constexpr qint64 kMaxStateReplyBytes = qint64(1024) * 1024 * 1024;

    QCoro::Task<ServiceResult<ConsolePayload>> fetchState() const;
    // The state handed to `prepare` (a callable from ConsolePayload to T) where it
    // was decoded, on a pool thread for a long reply: `prepare` must only read
    // what it is given and what it owns.
    template <typename T, typename Prepare>
    QCoro::Task<ServiceResult<T>> fetchState(Prepare prepare) const
    {
        auto reader = std::make_shared<ConsoleStateReader>();
        HTTPSupport::BodyStream stream{kMaxStateReplyBytes, [reader](QByteArrayView piece) {
                                           switch (reader->take(piece)) {
                                           case ConsoleStateReader::Status::reading:
                                               return HTTPSupport::PieceVerdict::more;
                                           case ConsoleStateReader::Status::malformed:
                                               return HTTPSupport::PieceVerdict::malformed;
                                           case ConsoleStateReader::Status::tooLarge:
                                               break;
                                           }
                                           return HTTPSupport::PieceVerdict::tooLarge;
                                       }};
        return HTTPSupport::getStreamed<T>(
            statePath(), m_baseURL, true, std::move(stream), [reader, prepare = std::move(prepare)] {
                HTTPSupport::Decoded<T> prepared;
                const std::optional<QByteArray> kept = reader->finish(&prepared.detail);
                if (!kept)
                    return prepared;
                HTTPSupport::Decoded<ConsolePayload> state = HTTPSupport::decodeBody<ConsolePayload>(*kept);
                prepared.detail = std::move(state.detail);
                if (state.value)
                    prepared.value = prepare(std::move(*state.value));
                return prepared;
            });
    }
    QCoro::Task<ServiceBodyResult> markPlayed(const QString &trackKey) const;
    // Only dancing and paused are sent; dinner is a legacy mode the console only shows.
    QCoro::Task<ServiceBodyResult> setMode(SessionMode mode) const;
    QCoro::Task<ServiceBodyResult> setGuestCount(std::optional<qint64> count) const;
    QCoro::Task<ServiceBodyResult> endEvent() const;

    bool operator==(const CratewiseClient &) const = default;

private:
    QString path(QLatin1String suffix) const;
    QString statePath() const;

    QUrl m_baseURL;
    QString m_token;
};
