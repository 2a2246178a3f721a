/*
 * Checks the summary sheet in two ways: the static text and layout helpers of SummaryView
 * directly, and a shown view fed by a FakeCratewiseService. Fixture tests first fill an event with
 * joins, requests, votes and feedback, then call openSheet(), which fetches once and waits for the
 * answer, so data added later is not in that first payload. Results are read back from the child
 * labels, the model's payload and the requests the service recorded. Rows of long lists exist only
 * near the visible part, so tests scroll and run the event loop before they look for late ones.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QApplication>
#include <QLabel>
#include <QNetworkCookie>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include "DesignSystem/Components/CWDivider.h"
#include "DesignSystem/Components/CWElidedLabel.h"
#include "Models/DisplayText.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "ScreenshotSupport.h"
#include "Summary/SummaryView.h"
#include "Summary/SummaryViewModel.h"
#include "Support/FakeCratewiseService.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");

// Searches all descendants, hidden ones included, and leaves out labels without text. A label
// being in the list therefore does not prove that it is visible.
QStringList labelTexts(const QWidget *root)
{
    QStringList texts;
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (!label->text().isEmpty())
            texts.append(label->text());
    return texts;
}

// token and path name the same event after SetUp. A test that points token at another event must
// rebuild path before it counts requests with it.
class SummarySheet : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("DJ Test"));
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
        // SetUp makes the event but opens no sheet, which leaves each test free to fill the event
        // before the first fetch.
        token = service.addEvent(kEmail, QStringLiteral("Spring Gala"));
        path = "/api/dj/" + token.toLatin1() + "/summary";
    }

    // A shown sheet, after its first answer.
    std::unique_ptr<SummaryView> openSheet()
    {
        auto view = std::make_unique<SummaryView>(service.baseUrl(), token);
        view->resize(700, 900);
        view->show();
        // If the answer is already in, no further signal would come and the wait would run out. No
        // events run between this check and the spy, so the signal cannot slip through in between.
        if (view->model()->isLoading()) {
            QSignalSpy loaded(view->model(), &SummaryViewModel::isLoadingChanged);
            // A timeout is recorded as a failure but the view is still returned, which is why
            // tests assert on the payload before using it.
            EXPECT_TRUE(loaded.wait(10000));
        }
        return view;
    }

    FakeCratewiseService service;
    QString token;
    QByteArray path;
};

TEST(SummaryText, SentencesFollowThePluralRules)
{
    struct Case {
        QString actual;
        const char *expected;
    };
    // Phones, song requests and guests take the singular at exactly 1, so 0 is plural like 2.
    // Large numbers get no group separators. An empty list of missed tables gives the
    // full-coverage sentence; otherwise the names keep the order given, Table 4 before Table 2,
    // each wrapped in the Unicode isolates U+2068 and U+2069 so its direction cannot disturb the
    // sentence.
    const Case cases[] = {
        {SummaryView::joinsSentence(0), "0 phones opened the page"},
        {SummaryView::joinsSentence(1), "1 phone opened the page"},
        {SummaryView::joinsSentence(2), "2 phones opened the page"},
        {SummaryView::joinsSentence(12345), "12345 phones opened the page"},
        {SummaryView::eveningSentence(1, 1), "1 song request covering 1 tracks"},
        {SummaryView::eveningSentence(0, 0), "0 song requests covering 0 tracks"},
        {SummaryView::eveningSentence(7, 4), "7 song requests covering 4 tracks"},
        {SummaryView::outcomeSentence(3, 2, 1), "3 played, 2 queued, 1 skipped"},
        {SummaryView::tipsSentence(0), "0 guests tapped your tip link"},
        {SummaryView::tipsSentence(1), "1 guest tapped your tip link"},
        {SummaryView::tipsSentence(5), "5 guests tapped your tip link"},
        {SummaryView::tablesLabel(0), "0 tables"},
        {SummaryView::tablesLabel(1), "1 tables"},
        {SummaryView::coverageSentence({}), "Every table produced at least one join."},
        {SummaryView::coverageSentence({QStringLiteral("Table 4"), QStringLiteral("Table 2")}),
         "No joins from \u2068Table 4\u2069, \u2068Table 2\u2069"},
    };
    // The expected texts hold non-ASCII isolates, so they are decoded as UTF-8.
    for (const Case &c : cases)
        EXPECT_EQ(c.actual, QString::fromUtf8(c.expected));
}

TEST(SummaryText, GenresKeepPositiveCountsFirstFiveAndBarsStayInTheirArea)
{
    QList<GenreTally> tallies;
    // Gives the counts 10, 0, 8, 7, 6, 5, 4, 3, 2. Dropping the zero leaves eight, of which the
    // first five, 10 to 5, are shown. The cut must come after the filter, or only four would
    // remain.
    for (int i = 0; i < 9; ++i)
        tallies.append(GenreTally{QStringLiteral("Disco"), i == 1 ? 0 : 10 - i, {}, 0});
    const QList<GenreTally> shown = SummaryView::shownTallies(tallies);
    ASSERT_EQ(shown.size(), 5);
    EXPECT_EQ(shown.first().count, 10);
    EXPECT_EQ(shown.at(1).count, 8); // the zero is dropped, equal names kept
    EXPECT_TRUE(SummaryView::shownTallies({GenreTally{QStringLiteral("Pop"), 0, {}, 0}}).isEmpty());

    struct Case {
        qint64 count;
        qint64 reference;
        qreal width;
    };
    // The width is the share of the reference, 5 of 10 making 100 of 200. A count above the
    // reference stops at the full 200, and a reference of 0 gives width 0 instead of a division by
    // zero.
    const Case cases[] = {{5, 10, 100}, {10, 10, 200}, {30, 10, 200}, {3, 0, 0}, {0, 10, 0}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(SummaryView::barWidth(200, c.count, c.reference), c.width) << c.count << "/" << c.reference;
}

TEST_F(SummarySheet, FixturePayloadsShowTheirSentences)
{
    // The entries in shown and absent are compared with whole label texts, not searched for inside
    // them, so they must include any isolates the view adds.
    struct Case {
        const char *name;
        std::function<void(FakeCratewiseService &, const QString &)> setUp;
        QStringList shown;
        QStringList absent;
    };
    // In the first case nothing happened at two tables, so both are listed as without joins and
    // the sections with nothing to show are left out. In the second the only table has a join,
    // which turns the coverage sentence round.
    const Case cases[] = {
        {"quiet evening",
         [](FakeCratewiseService &s, const QString &t) { s.setTableCount(t, 2); },
         {QStringLiteral("0 phones opened the page"), QStringLiteral("0 song requests covering 0 tracks"),
          QStringLiteral("0 guests tapped your tip link"),
          QStringLiteral("No joins from ") + DisplayText::isolatedList({"1", "2"}, QStringLiteral(", ")),
          QStringLiteral("Did people actually use it?"), QStringLiteral("Table coverage")},
         {QStringLiteral("What the room asked for"), QStringLiteral("Most requested songs"),
          QStringLiteral("Private feedback")}},
        {"one of each",
         [](FakeCratewiseService &s, const QString &t) {
             s.setTableCount(t, 1);
             s.addJoin(t, QStringLiteral("1"));
             s.addTipTap(t);
             // Markup in guest text is expected back character for character, tags included.
             s.addRequest(t, QStringLiteral("k1"), QStringLiteral("<b>Song</b>"), QStringLiteral("Artist"));
             s.addVote(t, QStringLiteral("Disco"));
             s.addFeedback(t, QStringLiteral("<i>Great night</i>"));
         },
         {QStringLiteral("1 phone opened the page"), QStringLiteral("1 song request covering 1 tracks"),
          QStringLiteral("1 guest tapped your tip link"), QStringLiteral("Every table produced at least one join."),
          QStringLiteral("What the room asked for"), DisplayText::isolated(QStringLiteral("Disco")),
          DisplayText::isolated(QStringLiteral("<b>Song</b>")),
          DisplayText::isolated(QStringLiteral("<i>Great night</i>"))},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own event, so nothing counted for one shows up in the next.
        // openSheet() reads token, so it has to be replaced first.
        token = service.addEvent(kEmail, QString::fromUtf8(c.name));
        c.setUp(service, token);
        const auto view = openSheet();
        ASSERT_TRUE(view->model()->payload());
        const QStringList texts = labelTexts(view.get());
        for (const QString &text : c.shown)
            EXPECT_TRUE(texts.contains(text)) << text.toStdString();
        for (const QString &text : c.absent)
            EXPECT_FALSE(texts.contains(text)) << text.toStdString();
        // QLabel guesses the format by default and would render "<b>Song</b>" in bold, so every
        // label has to be set to plain text.
        for (const QLabel *label : view->findChildren<QLabel *>())
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST_F(SummarySheet, StepperOpensOnTheServiceCountAndFetchesAgainWithTables)
{
    service.setTableCount(token, 12);
    service.addVote(token, QStringLiteral("Disco"));
    service.addVote(token, QStringLiteral("Disco"));
    service.addVote(token, QStringLiteral("Funk"));
    service.addRequest(token, QStringLiteral("k1"), QStringLiteral("Golden Hour"), QStringLiteral("The Band"));
    service.addFeedback(token, QStringLiteral("Loved the second set"));
    const auto view = openSheet();
    auto *stepper = view->findChild<QSpinBox *>(QStringLiteral("tableStepper"));
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(stepper->value(), 12);
    EXPECT_EQ(stepper->text(), QStringLiteral("12 tables"));
    EXPECT_EQ(stepper->minimum(), 1);
    EXPECT_EQ(stepper->maximum(), 60);
    EXPECT_TRUE(HomeScreenshots::save(view.get(), QStringLiteral("summary.png")));
    // One request so far: putting 12 into the stepper while the content was built must not count
    // as a user's change and fetch again.
    ASSERT_EQ(service.requestsTo(path).size(), 1);

    // The spy is made after the first payload has arrived, so it can only be woken by the answer
    // to the new count.
    QSignalSpy payloads(view->model(), &SummaryViewModel::payloadChanged);
    stepper->setValue(5);
    ASSERT_TRUE(payloads.wait(10000));
    ASSERT_EQ(service.requestsTo(path).size(), 2);
    EXPECT_EQ(service.requestsTo(path).last().query, QByteArray("tables=5"));
    // The new content carries the count.
    stepper = view->findChild<QSpinBox *>(QStringLiteral("tableStepper"));
    // The stepper is looked up again because the fetch replaces the content; the pointer found
    // earlier may no longer be valid.
    ASSERT_NE(stepper, nullptr);
    EXPECT_EQ(stepper->value(), 5);
}

TEST_F(SummarySheet, FailureBeforeAnyPayloadShowsOnlyTheError)
{
    // Has to come before openSheet(), which sends the request. The wait in there ends on a failed
    // answer too, since it watches the loading state and not the payload.
    service.failNext(path, 500);
    const auto view = openSheet();
    const auto *error = view->findChild<QLabel *>(QStringLiteral("summaryError"));
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->isVisible());
    EXPECT_FALSE(error->text().isEmpty());
    // Without a payload the content widget must not exist at all; being hidden would not be
    // enough.
    EXPECT_EQ(view->findChild<QWidget *>(QStringLiteral("summaryContent")), nullptr);
}

TEST_F(SummarySheet, LongListsMakeRowsOnlyForWhatIsOnScreen)
{
    // Notes repeat their text one to seven times, so row heights differ and the list cannot place
    // rows by multiplying one fixed height.
    for (int i = 0; i < 3000; ++i)
        service.addFeedback(token, QStringLiteral("Note %1 ").arg(i).repeated(i % 7 + 1));
    const auto view = openSheet();
    ASSERT_TRUE(view->model()->payload());
    QApplication::processEvents();

    QStringList notes;
    // Chopping the last character removes the closing isolate, which leaves the opening one plus
    // "Note " as the prefix all these labels share.
    for (const QString &text : labelTexts(view.get()))
        if (text.startsWith(DisplayText::isolated(QStringLiteral("Note ")).chopped(1)))
            notes.append(text);
    EXPECT_FALSE(notes.isEmpty());
    // The bound is loose on purpose of fonts and screen sizes, yet far below 3000, so building
    // every row would fail it.
    EXPECT_LT(notes.size(), 60);

    auto *scroll = view->findChild<QScrollArea *>();
    for (int step = 0; step < 3; ++step) { // estimated heights settle as rows are measured
        // The maximum is read afresh on each pass, because measuring the rows that come into view
        // can move the end of the list.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        QApplication::processEvents();
    }
    // processEvents() may leave deferred deletions pending. Rows dropped with deleteLater() would
    // then still be found as children, and the check that the first note is gone would fail.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Note 2999 is repeated 2999 % 7 + 1 = 4 times, and only its final space is cut. Note 0
    // appears once, so its full label would be just "Note 0".
    const QStringList atEnd = labelTexts(view.get());
    // A note shows without the space it ends with.
    EXPECT_TRUE(atEnd.contains(DisplayText::isolated(QStringLiteral("Note 2999 ").repeated(2999 % 7 + 1).chopped(1))))
        << atEnd.size();
    EXPECT_FALSE(atEnd.contains(DisplayText::isolated(QStringLiteral("Note 0"))));
}

// Scrolled, the content goes under the header, which a hairline ends.
TEST_F(SummarySheet, AHairlineSeparatesTheHeaderFromTheScrolledContent)
{
    // Enough notes to make the content taller than the sheet, so that there is something to
    // scroll.
    for (int i = 0; i < 40; ++i)
        service.addFeedback(token, QStringLiteral("Note %1").arg(i));
    const auto view = openSheet();
    ASSERT_TRUE(view->model()->payload());
    QApplication::processEvents();
    auto *scroll = view->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    // Half way down, content lies both above and below the visible part.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
    const QWidget *header = view->findChild<QWidget *>(QStringLiteral("summaryHeader"));
    ASSERT_NE(header, nullptr);
    // Header, scroll area and dividers have different parents, so their positions are all mapped
    // to the view before they are compared.
    const int headerBottom = header->mapTo(view.get(), QPoint(0, header->height())).y();
    const int scrollTop = scroll->mapTo(view.get(), QPoint(0, 0)).y();
    bool found = false;
    for (const CWDivider *divider : view->findChildren<CWDivider *>()) {
        // QRect::bottom() is the last row inside the rectangle, so a bottom below scrollTop means
        // the line ends before the scroll area starts. Together with the full width this rules out
        // dividers within the content.
        const QRect at(divider->mapTo(view.get(), QPoint(0, 0)), divider->size());
        found = found
                || (divider->isVisible() && at.top() >= headerBottom && at.bottom() < scrollTop
                    && at.width() == view->width());
    }
    EXPECT_TRUE(found) << "header ends at " << headerBottom << ", the content starts at " << scrollTop;
}

} // namespace

// Guest texts with hidden characters and markup: every summary label shows
// them cleaned, literally and isolated, a note line by line; a note longer than
// any guest writes is cut where it entered.
TEST_F(SummarySheet, GuestTextShowsWithoutControlsAndIsolated)
{
    service.setTableCount(token, 1);
    // QStringLiteral takes its length from the literal, so the text does not end at the embedded
    // NUL. U+202E reverses the display of what follows: "gnp.exe" would read as "exe.png" if the
    // control were kept.
    service.addRequest(token, QStringLiteral("k1"), QStringLiteral("Song\0 Two \u202Egnp.exe"),
                       QStringLiteral("DJ \u202E<b>Echo</b>"));
    service.addVote(token, QStringLiteral("Dis\u202Eco"));
    service.addFeedback(token, QStringLiteral("Great\nset\u202E!"));
    service.addFeedback(token, QString(100'000, u'n'));
    const auto view = openSheet();
    ASSERT_TRUE(view->model()->payload());
    // Pending layout requests are delivered first, so that the rows the labels belong to have been
    // laid out when the texts are collected.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    const QStringList texts = labelTexts(view.get());
    // A line break in a note survives the cleaning, and each line gets its own pair of isolates
    // instead of one pair around the whole note.
    for (const QString &shown :
         {DisplayText::isolated(QStringLiteral("Song Two gnp.exe")),
          DisplayText::isolated(QStringLiteral("DJ <b>Echo</b>")), DisplayText::isolated(QStringLiteral("Disco")),
          DisplayText::isolated(QStringLiteral("Great")) + u'\n' + DisplayText::isolated(QStringLiteral("set!"))}) {
        EXPECT_TRUE(texts.contains(shown)) << shown.toStdString() << " not in " << texts.join(u'|').toStdString();
    }
    const std::optional<SummaryPayload> payload = view->model()->payload();
    // Fatal because the next line indexes the second note, which is the long one, as notes keep
    // the order in which they were added.
    ASSERT_EQ(payload->payouts.feedback.size(), 2);
    // Measured on the payload and not on a label: the text is already cut in the model, so no view
    // has to handle the 100,000 characters.
    EXPECT_EQ(payload->payouts.feedback[1].body.size(), GuestText::kMaxNote);
}

// A note shows whole, every line the guest wrote and a word too long for the
// column broken inside it, in the column's width and as tall as its lines.
TEST_F(SummarySheet, ALongNoteShowsWholeInTheColumn)
{
    const QString word(5000, u'w');
    // Covers an empty line, a word without any place to break, and a short line after it.
    const QString body = QStringLiteral("Loved it.\n\nOne more thing: ") + word + QStringLiteral("\nBye!");
    service.addFeedback(token, body);
    const auto view = openSheet();
    ASSERT_TRUE(view->model()->payload());
    auto *scroll = view->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);
    CWElidedLabel *note = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Scrolls again on every poll, since the end of the list moves once the tall note has
            // been measured.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
            // fullText() is compared with the text as the guest wrote it, while text() holds the
            // displayed form with isolates and added line breaks.
            for (CWElidedLabel *label : view->findChildren<CWElidedLabel *>())
                if (label->fullText() == body && label->isVisible())
                    note = label;
            return note != nullptr;
        },
        10000));
    EXPECT_FALSE(note->isElided());
    const QStringList lines = note->text().split(u'\n');
    const QFontMetrics metrics(note->font());
    // The word alone takes many lines at this width.
    EXPECT_GT(lines.size(), metrics.horizontalAdvance(word) / note->width());
    EXPECT_EQ(lines.first(), DisplayText::isolated(QStringLiteral("Loved it.")));
    // An empty line stays empty and gets no isolates.
    EXPECT_EQ(lines.at(1), QString());
    EXPECT_EQ(lines.last(), DisplayText::isolated(QStringLiteral("Bye!")));
    QString joined;
    for (const QString &line : lines) {
        // Checked for every line, so the long word has to be broken by measured width and not by a
        // number of characters.
        EXPECT_LE(metrics.horizontalAdvance(line), note->width()) << line.toStdString();
        joined += line;
    }
    // No other part of the body contains a "w", so the count must be exactly 5000. A character
    // lost or doubled at a break would change it.
    EXPECT_EQ(joined.count(u'w'), word.size());
    EXPECT_EQ(note->height(), metrics.lineSpacing() * lines.size());
    // The right edge is mapped into the viewport, so a note that is wide enough for its text but
    // sticks out of the column fails here.
    EXPECT_LE(note->mapTo(scroll->viewport(), QPoint(note->width(), 0)).x(), scroll->viewport()->width());
}
