#pragma once

// Requests of one guest or a few whose fields make an event's state larger
// than any other reply may be, to add beside ordinary ones: what the console
// and the tray's feed must show of each. Shared by their tests.

#include <functional>
#include <string>
#include <vector>

#include <QList>
#include <QString>

#include "Models/ConsoleModels.h"
#include "Models/ConsoleStateReader.h"
#include "Networking/HTTPSupport.h"
#include "Support/FakeCratewiseService.h"

namespace OversizedRequests {

struct Request {
    QString trackKey;
    QString title;
    QString artworkUrl; // none when empty
    bool shown = true;  // false: dropped, as it can't be kept whole
};

struct Case {
    const char *name;
    // Made when the test runs: the texts are megabytes.
    std::function<QList<Request>()> requests;
};

inline QString padded(const QString &start, qsizetype length, char16_t pad)
{
    return start + QString(length - start.size(), pad);
}

inline const QString kLink = QStringLiteral("https://www.youtube.com/watch?v=dQw4w9WgXc");
inline const QString kImage = QStringLiteral("https://img.example/cover.jpg?q=");
// A little past what any other reply may hold.
inline constexpr qsizetype kPastEveryReply = HTTPSupport::kMaxReplyBytes + 1024 * 1024;
inline constexpr qsizetype kMegabytes = 3'000'000;

inline std::vector<Case> cases()
{
    return {
        {"ATitlePastEveryReply",
         [] {
             return QList<Request>{{QStringLiteral("not-a-video-long-title"),
                                    padded(QStringLiteral("Interminable "), kPastEveryReply, u'y'),
                                    {}}};
         }},
        {"ATrackKeyPastEveryReply",
         [] {
             return QList<Request>{
                 {padded(kLink + QStringLiteral("Q&pad="), ConsoleStateReader::kLongKeysBytes + 1024, u'p'),
                  QStringLiteral("Too long a key"),
                  {},
                  false}};
         }},
        {"AnArtworkUrlPastEveryReply",
         [] {
             return QList<Request>{{QStringLiteral("not-a-video-long-cover"), QStringLiteral("Cover"),
                                    padded(kImage, kPastEveryReply, u'a')}};
         }},
        {"FiveTrackKeysAndAnArtworkUrlOfMegabytes",
         [] {
             QList<Request> requests;
             for (int i = 0; i < 5; ++i) {
                 requests.append({padded(kLink + QString::number(i) + QStringLiteral("&pad="), kMegabytes, u'p'),
                                  QStringLiteral("Long key %1").arg(i),
                                  i == 0 ? padded(kImage, kMegabytes, u'a') : QString()});
             }
             return requests;
         }},
        {"ThreeGuestsTitlesTogether",
         [] {
             QList<Request> requests;
             for (int i = 0; i < 3; ++i) {
                 requests.append({QStringLiteral("not-a-video-title-%1").arg(i),
                                  padded(QStringLiteral("Guest %1 ").arg(i), kPastEveryReply / 3 + 1024, u'z'),
                                  {}});
             }
             return requests;
         }},
    };
}

inline std::string nameOf(int index)
{
    return cases().at(index).name;
}

inline void add(FakeCratewiseService &service, const QString &token, const QList<Request> &requests)
{
    for (const Request &request : requests) {
        service.addRequest(token, request.trackKey, request.title, QStringLiteral("Guest"));
        if (!request.artworkUrl.isEmpty())
            service.setArtworkUrl(token, request.trackKey, request.artworkUrl);
    }
}

// What `cards` show of `requests`: empty when each one shows as it must, with
// the title it would have whole and no artwork; else what differs.
inline QString mismatch(const QList<QueueCard> &cards, const QList<Request> &requests)
{
    for (const Request &request : requests) {
        const QueueCard *found = nullptr;
        for (const QueueCard &card : cards) {
            if (card.serviceKey() == request.trackKey)
                found = &card;
        }
        if (bool(found) != request.shown)
            return QStringLiteral("%1 is %2").arg(request.title.left(40), found ? "shown" : "missing");
        if (!found)
            continue;
        if (found->title != GuestText::title(request.title))
            return QStringLiteral("%1 shows as %2").arg(request.title.left(40), found->title.left(40));
        if (found->artworkUrl)
            return QStringLiteral("%1 has artwork").arg(request.title.left(40));
    }
    return {};
}

} // namespace OversizedRequests
