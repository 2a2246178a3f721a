#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkCookie>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>

#include "Models/DisplayText.h"
#include "Networking/NetworkSession.h"
#include "Platform/CookieStore.h"
#include "Summary/SummaryView.h"
#include "Summary/SummaryViewModel.h"
#include "Support/FakeCratewiseService.h"
#include "Support/Screenshots.h"

namespace {

const QString kEmail = QStringLiteral("dj@example.com");
constexpr int kWaitMs = 10'000;
// A quick typist's gap between two keys: long enough for a reply on loopback.
constexpr int kKeyGapMs = 150;

// The sheet of a finished event with joins at tables 1 and 3 and enough
// feedback to scroll, shown in an active window and scrolled down so that the
// stepper sits in the middle of the view.
class SummaryStepper : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        service.addAccount(kEmail, QStringLiteral("DJ Test"));
        NetworkSession::cookieStore()->setCookiesFromUrl({QNetworkCookie("qv_dj", service.signIn(kEmail))},
                                                         service.baseUrl());
        token = service.addEvent(kEmail, QStringLiteral("Spring Gala"));
        service.addJoin(token, QStringLiteral("1"));
        service.addJoin(token, QStringLiteral("3"));
        service.setTableCount(token, 12);
        for (int i = 0; i < 40; ++i)
            service.addFeedback(token, QStringLiteral("Note %1: loved the second set").arg(i));
        path = "/api/dj/" + token.toLatin1() + "/summary";
    }

    void openScrolledSheet()
    {
        view = std::make_unique<SummaryView>(service.baseUrl(), token);
        view->resize(640, 420);
        view->show();
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view.get(), 10000));
        ASSERT_TRUE(QTest::qWaitFor([this] { return view->model()->payload().has_value(); }, kWaitMs));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        scroll = view->findChild<QScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        ASSERT_NE(stepper(), nullptr);
        const int stepperTop = stepper()->mapTo(scroll->widget(), QPoint(0, 0)).y();
        scroll->verticalScrollBar()->setValue(stepperTop - scroll->viewport()->height() / 2);
        scrolledTo = scroll->verticalScrollBar()->value();
        ASSERT_GT(scrolledTo, 0);
        sentBefore = service.requestsTo(path).size();
    }

    QSpinBox *stepper() const { return view->findChild<QSpinBox *>(QStringLiteral("tableStepper")); }

    // What the sheet asked the service for since it was scrolled.
    QList<QByteArray> queriesSinceOpened() const
    {
        QList<QByteArray> queries;
        for (const auto &request : service.requestsTo(path).mid(sentBefore))
            queries.append(request.query);
        return queries;
    }

    bool waitForFiguresOf(qint64 tables) const
    {
        return QTest::qWaitFor([&] { return view->model()->payload()->tableCount == tables; }, kWaitMs);
    }

    QString coverage() const { return view->findChild<QLabel *>(QStringLiteral("coverage"))->text(); }

    // A click where the DJ's pointer would land, in the stepper's text.
    void clickIntoStepper()
    {
        auto *edit = stepper()->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        QTest::mouseClick(edit, Qt::LeftButton, {}, edit->rect().center());
        ASSERT_TRUE(stepper()->hasFocus());
    }

    // Keys go where the keyboard focus is, as the DJ's do.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
    }

    void clickArrow(QStyle::SubControl arrow)
    {
        QSpinBox *box = stepper();
        QStyleOptionSpinBox option;
        option.initFrom(box);
        option.rect = box->rect();
        option.subControls =
            QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown | QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
        option.buttonSymbols = box->buttonSymbols();
        option.frame = box->hasFrame();
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect button = box->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, box);
        ASSERT_FALSE(button.isEmpty());
        QTest::mouseClick(box, Qt::LeftButton, {}, button.center());
    }

    FakeCratewiseService service;
    QString token;
    QByteArray path;
    std::unique_ptr<SummaryView> view;
    QScrollArea *scroll = nullptr;
    int scrolledTo = 0;
    qsizetype sentBefore = 0;
};

TEST_F(SummaryStepper, ATypedCountIsAskedForOnceWhenFinishedAndTheSheetStaysPut)
{
    struct Case {
        const char *name;
        std::optional<Qt::Key> finish; // none: the DJ stops typing
    };
    const Case cases[] = {{"pause after the last key", std::nullopt}, {"Enter", Qt::Key_Return}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openScrolledSheet();
        clickIntoStepper();
        press(Qt::Key_A, Qt::ControlModifier); // the number, not the word after it
        press(Qt::Key_4);
        QTest::qWait(kKeyGapMs);
        press(Qt::Key_5);
        if (c.finish)
            press(*c.finish);

        ASSERT_TRUE(waitForFiguresOf(45)) << queriesSinceOpened().join(' ').toStdString();
        QCoreApplication::processEvents();
        EXPECT_EQ(queriesSinceOpened(), QList<QByteArray>{"tables=45"});
        EXPECT_EQ(stepper()->value(), 45);
        EXPECT_EQ(stepper()->text(), QStringLiteral("45 tables"));
        EXPECT_TRUE(stepper()->hasFocus());
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolledTo);
        EXPECT_TRUE(coverage().endsWith(DisplayText::isolated(QStringLiteral("45")))) << coverage().toStdString();
        if (!c.finish) {
            EXPECT_TRUE(Screenshots::save(view.get(), QStringLiteral("summary"), QStringLiteral("typed-45.png")));
        }
    }
}

TEST_F(SummaryStepper, EachArrowStepIsAskedForAndTheSheetStaysPut)
{
    openScrolledSheet();
    struct Case {
        QStyle::SubControl arrow;
        int tables;
    };
    const Case cases[] = {{QStyle::SC_SpinBoxUp, 13}, {QStyle::SC_SpinBoxUp, 14}, {QStyle::SC_SpinBoxDown, 13}};
    QList<QByteArray> expected;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tables);
        clickArrow(c.arrow);
        expected.append("tables=" + QByteArray::number(c.tables));
        ASSERT_TRUE(QTest::qWaitFor([&] { return queriesSinceOpened().size() == expected.size(); }, kWaitMs));
        ASSERT_TRUE(waitForFiguresOf(c.tables));
        QCoreApplication::processEvents();
        EXPECT_EQ(queriesSinceOpened(), expected);
        EXPECT_EQ(stepper()->text(), SummaryView::tablesLabel(c.tables));
        EXPECT_EQ(scroll->verticalScrollBar()->value(), scrolledTo);
    }
}

TEST_F(SummaryStepper, AServiceCountAboveTheUsualMaximumShowsAndCanBeSteppedBackTo)
{
    service.setTableCount(token, 80);
    openScrolledSheet();
    EXPECT_EQ(stepper()->text(), QStringLiteral("80 tables"));
    EXPECT_GE(stepper()->maximum(), 80);
    EXPECT_TRUE(coverage().endsWith(DisplayText::isolated(QStringLiteral("80")))) << coverage().toStdString();

    clickIntoStepper();
    press(Qt::Key_Down);
    ASSERT_TRUE(waitForFiguresOf(79));
    press(Qt::Key_Up);
    ASSERT_TRUE(waitForFiguresOf(80));
    EXPECT_EQ(queriesSinceOpened(), QList<QByteArray>({"tables=79", "tables=80"}));
    EXPECT_EQ(stepper()->text(), QStringLiteral("80 tables"));
    EXPECT_TRUE(coverage().endsWith(DisplayText::isolated(QStringLiteral("80")))) << coverage().toStdString();
}

// No count is the service's own; the stepper never offers one below a single
// table, from the keyboard or its own arrow.
TEST_F(SummaryStepper, TheCountGoesNoLowerThanOneTable)
{
    service.setTableCount(token, 2);
    openScrolledSheet();
    ASSERT_EQ(stepper()->text(), QStringLiteral("2 tables"));
    clickIntoStepper();
    press(Qt::Key_Down);
    ASSERT_TRUE(waitForFiguresOf(1));
    EXPECT_EQ(stepper()->text(), QStringLiteral("1 tables"));

    press(Qt::Key_Down);
    clickArrow(QStyle::SC_SpinBoxDown);
    EXPECT_EQ(stepper()->value(), 1);
    EXPECT_EQ(stepper()->text(), QStringLiteral("1 tables"));
    // A step up is asked for next: nothing was asked for in between.
    clickArrow(QStyle::SC_SpinBoxUp);
    ASSERT_TRUE(waitForFiguresOf(2));
    EXPECT_EQ(queriesSinceOpened(), QList<QByteArray>({"tables=1", "tables=2"}));
    EXPECT_EQ(stepper()->text(), QStringLiteral("2 tables"));
}

} // namespace
