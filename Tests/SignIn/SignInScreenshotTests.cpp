#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QLabel>

#include "Auth/KeyringNotice.h"
#include "Auth/Steps/EnterCodeView.h"
#include "Auth/Steps/WelcomeNameView.h"
#include "DesignSystem/Colors.h"
#include "DesignSystem/Components/CWField.h"
#include "Platform/KeyringStatus.h"
#include "Support/Screenshots.h"
#include "SignInTestSupport.h"

// Draws the three sign-in stages in a real window and writes them to
// <build>/screenshots/signin/ for people to look at.

using namespace SignInTestSupport;

namespace {

QString screenshotPath(const QString &name)
{
    const QByteArray build = qgetenv("CRATEWISE_BUILD_DIR");
    const QString root = build.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/..")
                                         : QString::fromLocal8Bit(build);
    const QString folder = QDir::cleanPath(root + QStringLiteral("/screenshots/signin"));
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

std::string text(const QRect &rect)
{
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

// What the DJ reads or presses on the card: labels, buttons and fields, outermost only.
std::vector<QWidget *> cardControls(QWidget *card)
{
    const auto isControl = [](QWidget *widget) {
        return qobject_cast<QLabel *>(widget) || qobject_cast<QAbstractButton *>(widget)
               || qobject_cast<CWField *>(widget);
    };
    std::vector<QWidget *> controls;
    for (QWidget *widget : card->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(card) || !isControl(widget))
            continue;
        bool nested = false;
        for (QWidget *up = widget->parentWidget(); up != card && !nested; up = up->parentWidget())
            nested = isControl(up);
        if (!nested)
            controls.push_back(widget);
    }
    return controls;
}

// Each control on the card at no less than its smallest height (a wrapped label:
// all its lines), inside the card and the window, over none of the others.
void expectCardWhole(QWidget *flow)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto *card = flow->findChild<QWidget *>(QStringLiteral("authContent"));
    ASSERT_NE(card, nullptr);
    const QRect cardRect(card->mapTo(flow, QPoint(0, 0)), card->size());
    EXPECT_TRUE(flow->rect().contains(cardRect)) << text(cardRect) << " in " << text(flow->rect());
    std::vector<std::pair<QWidget *, QRect>> placed;
    for (QWidget *control : cardControls(card)) {
        SCOPED_TRACE(control->objectName().toStdString() + " " + control->property("text").toString().toStdString());
        const QRect rect(control->mapTo(flow, QPoint(0, 0)), control->size());
        QSize smallest = control->minimumSizeHint();
        if (!smallest.isValid())
            smallest = control->sizeHint();
        const int height = control->hasHeightForWidth() ? control->heightForWidth(control->width())
                                                        : smallest.expandedTo(control->minimumSize()).height();
        EXPECT_GE(rect.height(), height) << "cut to " << text(rect);
        EXPECT_TRUE(cardRect.contains(rect)) << text(rect) << " in the card at " << text(cardRect);
        for (const auto &[other, otherRect] : placed)
            EXPECT_FALSE(rect.intersects(otherRect))
                << text(rect) << " over " << other->metaObject()->className() << ' '
                << other->objectName().toStdString() << " at " << text(otherRect);
        placed.emplace_back(control, rect);
    }
}

class SignInScreenshots : public SignInFixture {
protected:
    void capture(const QString &name)
    {
        ASSERT_TRUE(waitUntil([&] { return !flow->isAnimating(); }));
        QCoreApplication::processEvents();
        const QImage image = flow->grab().toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 820);
        EXPECT_GE(image.height(), 540);
        EXPECT_TRUE(image.save(screenshotPath(name)));
    }
};

} // namespace

TEST_F(SignInScreenshots, ThreeStages)
{
    CWColor::setWindowAppearance(flow.get(), Appearance::dark);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(flow.get(), 10000));
    capture(QStringLiteral("1-request-code.png"));

    const QString email = QStringLiteral("nova@example.com");
    requestCode(email);
    typeInto(flow->enterCodeView()->codeField(), QStringLiteral("abc1"));
    capture(QStringLiteral("2-enter-code.png"));

    flow->enterCodeView()->setCode(service.codeFor(email));
    pressReturn(flow->enterCodeView()->codeField());
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::needsName; }));
    capture(QStringLiteral("3-welcome.png"));
}

// The code step as a sign-in link leaves it: the code filled in, waiting for the DJ.
TEST_F(SignInScreenshots, CodeFilledInByALink)
{
    CWColor::setWindowAppearance(flow.get(), Appearance::dark);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(flow.get(), 10000));
    const QString email = QStringLiteral("nova@example.com");
    requestCode(email);
    ASSERT_TRUE(router.handleLink(QStringLiteral("cratewise://verify?email=Nova%40Example.com&code=")
                                  + service.codeFor(email).toLower()));
    ASSERT_EQ(flow->enterCodeView()->code(), service.codeFor(email).toUpper());
    capture(QStringLiteral("2-enter-code-from-link.png"));
    // The notice under the step makes the card taller; it squeezes nothing in the step.
    EnterCodeView *step = flow->enterCodeView();
    EXPECT_GE(step->height(), step->sizeHint().height());
}

// The keyring's notice makes the card taller on every step: at the screen's
// smallest size for the two short steps, and at the main window's first size
// for all three, nothing on the card is squeezed.
TEST_F(SignInScreenshots, EveryStepWithEachKeyringNotice)
{
    using Trouble = KeyringStatus::Trouble;
    const struct {
        Trouble trouble;
        const char *name;
    } troubles[] = {
        {Trouble::noKeyring, "no-keyring"},
        {Trouble::locked, "locked"},
        {Trouble::notAnswering, "not-answering"},
        {Trouble::failed, "failed"},
    };
    // The welcome step is taller than the screen's smallest size, notice or not.
    const struct {
        QSize size;
        bool welcomeFits;
    } sizes[] = {{QSize(820, 540), false}, {QSize(1180, 720), true}};

    CWColor::setWindowAppearance(flow.get(), Appearance::dark);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(flow.get(), 10000));
    auto *notice = flow->findChild<QLabel *>(QStringLiteral("keyringNotice"));
    ASSERT_NE(notice, nullptr);
    const auto checkStep = [&](const QString &step) {
        ASSERT_TRUE(waitUntil([&] { return !flow->isAnimating(); }));
        for (const auto &size : sizes) {
            if (flow->stage() == AuthFlowView::Stage::needsName && !size.welcomeFits)
                continue;
            flow->resize(size.size);
            ASSERT_TRUE(waitUntil([&] { return flow->size() == size.size; }));
            for (const auto &trouble : troubles) {
                SCOPED_TRACE(step.toStdString() + ' ' + trouble.name + " at " + std::to_string(size.size.height()));
                // Said and looked at in one go: a keyring job ending meanwhile would take it away.
                KeyringStatus::report(trouble.trouble);
                ASSERT_TRUE(notice->isVisibleTo(flow.get()));
                ASSERT_EQ(notice->text(), KeyringNotice::reading(trouble.trouble));
                expectCardWhole(flow.get());
                EXPECT_TRUE(Screenshots::save(flow.get(), QStringLiteral("signin"),
                                              QStringLiteral("keyring-%1-%2-%3.png")
                                                  .arg(step, QString::fromLatin1(trouble.name))
                                                  .arg(size.size.height())));
            }
        }
        KeyringStatus::report(Trouble::none);
    };

    checkStep(QStringLiteral("1-request-code"));
    const QString email = QStringLiteral("nova@example.com");
    requestCode(email);
    checkStep(QStringLiteral("2-enter-code"));
    flow->enterCodeView()->setCode(service.codeFor(email));
    pressReturn(flow->enterCodeView()->codeField());
    ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::needsName; }));
    checkStep(QStringLiteral("3-welcome"));
}
