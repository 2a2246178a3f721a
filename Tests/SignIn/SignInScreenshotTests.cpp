#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>

#include "Auth/Steps/EnterCodeView.h"
#include "Auth/Steps/WelcomeNameView.h"
#include "DesignSystem/Colors.h"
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
