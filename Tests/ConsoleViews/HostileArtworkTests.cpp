#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include <QJsonDocument>
#include <QTest>

#include "Console/ConsoleView.h"
#include "Console/ConsoleViewModel.h"
#include "Artwork/ArtworkLoader.h"
#include "Networking/HTTPSupport.h"
#include "Support/ArtworkHost.h"
#include "Support/FakeCratewiseService.h"
#include "Support/HostileImages.h"

namespace {

constexpr int kWaitMs = 30'000;
// Covers a guest may name: each repeated scan is one more pass over sixteen
// million pixels, and sixteen bits a sample double every pixel.
const QByteArray kHostilePaths[] = {"/scans-1.jpg", "/scans-2.jpg", "/scans-3.jpg", "/scans-4.jpg", "/deep.png"};

bool shows(const ConsoleViewModel *model, const QString &trackKey)
{
    const QList<QueueCard> &cards = model->requestCards();
    return std::any_of(cards.cbegin(), cards.cend(), [&](const QueueCard &card) { return card.trackKey == trackKey; });
}

} // namespace

// Replies to the console's state polls are read on threads of their own: a
// guest's covers, however costly, never hold them, and new requests appear.
TEST(ConsoleWithHostileArtwork, StatePollsAreAnsweredWhileGuestsCoversArrive)
{
    ArtworkHost host;
    ArtworkLoader::allowLoopbackPortForTests(host.port());
    const QByteArray jpeg = HostileImages::repeatedScanJpeg(4096, 3000);
    ASSERT_FALSE(jpeg.isEmpty());
    for (const QByteArray &path : kHostilePaths) {
        host.serve(path, {path.endsWith(".png") ? "image/png" : "image/jpeg",
                          path.endsWith(".png") ? HostileImages::sixteenBitPng(4096) : jpeg, ArtworkHost::Pace::whole});
    }

    FakeCratewiseService service;
    ASSERT_TRUE(service.start());
    service.setConsoleNeedsSignIn(false);
    service.addAccount(QStringLiteral("dj@example.com"));
    const QString token = service.addEvent(QStringLiteral("dj@example.com"), QStringLiteral("Rooftop"));
    // Any few rows in view show every cover.
    for (int i = 0; i < 40; ++i) {
        const QString key = QStringLiteral("not-a-video-%1").arg(i);
        ASSERT_TRUE(service.addRequest(token, key, QStringLiteral("A song a guest asked for, number %1").arg(i),
                                       QStringLiteral("Its artist")));
        const QByteArray &path = kHostilePaths[i % std::size(kHostilePaths)];
        ASSERT_TRUE(service.setArtworkUrl(token, key, host.url(path)));
    }
    // Read on the decoding pool, as every reply this long is.
    ASSERT_GT(QJsonDocument(service.consolePayloadOf(token)).toJson(QJsonDocument::Compact).size(),
              HTTPSupport::kDecodeInPlaceBytes);

    ConsoleView console(PairedSession{service.baseUrl(), token, QStringLiteral("Rooftop"), {}, {}}, [] {});
    console.resize(1100, 700);
    console.show();
    ConsoleViewModel *model = console.viewModel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->lastSuccessAt().has_value(); }, kWaitMs));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(std::begin(kHostilePaths), std::end(kHostilePaths),
                               [&](const QByteArray &path) { return host.sentInFull(path) == 1; });
        },
        kWaitMs));

    // A guest asks for one more song; the console's own polls bring it.
    const QString late = QStringLiteral("not-a-video-late");
    ASSERT_TRUE(service.addRequest(token, late, QStringLiteral("Late song"), QStringLiteral("Late artist")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shows(model, late); }, kWaitMs));
    console.disappear();
}
