#pragma once

#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "Models/AccountSession.h"
#include "Auth/AuthFlowView.h"
#include "Auth/DeepLinkRouter.h"
#include "Auth/Steps/RequestCodeView.h"
#include "DesignSystem/Components/CWField.h"
#include "Support/FakeCratewiseService.h"

namespace SignInTestSupport {

// Long enough for a loopback reply under the sanitizers; a hang fails, not waits.
constexpr int kReplyTimeoutMs = 20000;

inline bool waitUntil(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, kReplyTimeoutMs);
}

inline void typeInto(CWField *field, const QString &text)
{
    field->lineEdit()->setFocus();
    QTest::keyClicks(field->lineEdit(), text);
}

inline void pressReturn(CWField *field)
{
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
}

// A sign-in flow on the fake service, shown, with what it hands back recorded.
class SignInFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        makeFlow();
    }

    void makeFlow(bool reducedMotion = true)
    {
        flow = std::make_unique<AuthFlowView>(service.baseUrl(), &router, [this](const AccountSession &session) {
            ++loggedInCount;
            loggedIn = session;
        });
        flow->setReducedMotion(reducedMotion);
        flow->resize(900, 640);
        flow->show();
    }

    // Types `email`, sends with Return and waits for the enter-code stage.
    void requestCode(const QString &email)
    {
        typeInto(flow->requestCodeView()->emailField(), email);
        pressReturn(flow->requestCodeView()->emailField());
        ASSERT_TRUE(waitUntil([&] { return flow->stage() == AuthFlowView::Stage::enterCode; }));
    }

    FakeCratewiseService service;
    DeepLinkRouter router;
    std::unique_ptr<AuthFlowView> flow;
    std::optional<AccountSession> loggedIn;
    int loggedInCount = 0;
};

} // namespace SignInTestSupport
