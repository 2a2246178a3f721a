#include <gtest/gtest.h>

#include <QList>

#include "App/DockPresence.h"

using Policy = DockPresence::ActivationPolicy;

// The counter is process-wide and every test runs in its own process, so this
// script starts from launch: no window, regular policy.
TEST(DockPresence, WindowsComeAndGoAndThePolicyFollows)
{
    QList<Policy> applied;
    DockPresence::setPolicyHandler([&applied](Policy policy) { applied.append(policy); });

    enum class Op { appear, disappear, otherAppears, otherDisappears };
    struct Step {
        const char *what;
        Op op;
        int count;
        Policy policy;
        QList<Policy> applied; // what the handler received at this step
    };
    const Step steps[] = {
        {"first window: already regular", Op::appear, 1, Policy::regular, {}},
        {"second window", Op::appear, 2, Policy::regular, {}},
        {"one of two closes", Op::disappear, 1, Policy::regular, {}},
        {"the last closes", Op::disappear, 0, Policy::accessory, {Policy::accessory}},
        {"a close at zero stays at zero and sets accessory again",
         Op::disappear,
         0,
         Policy::accessory,
         {Policy::accessory}},
        {"a window opens again", Op::appear, 1, Policy::regular, {Policy::regular}},
        // The browser window can outlive every main window.
        {"the browser window opens", Op::otherAppears, 1, Policy::regular, {}},
        {"the last main window closes, the browser stays", Op::disappear, 0, Policy::regular, {}},
        {"the browser window closes: no window is left",
         Op::otherDisappears,
         0,
         Policy::accessory,
         {Policy::accessory}},
        {"the browser window alone", Op::otherAppears, 0, Policy::regular, {Policy::regular}},
        {"a main window beside it", Op::appear, 1, Policy::regular, {}},
        {"the browser closes, a main window stays", Op::otherDisappears, 1, Policy::regular, {}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        applied = {};
        switch (step.op) {
        case Op::appear:
            DockPresence::mainWindowAppeared();
            break;
        case Op::disappear:
            DockPresence::mainWindowDisappeared();
            break;
        case Op::otherAppears:
            DockPresence::otherWindowAppeared();
            break;
        case Op::otherDisappears:
            DockPresence::otherWindowDisappeared();
            break;
        }
        EXPECT_EQ(DockPresence::openMainWindows(), step.count);
        EXPECT_EQ(DockPresence::activationPolicy(), step.policy);
        EXPECT_EQ(applied, step.applied);
    }
    DockPresence::setPolicyHandler({});
}
