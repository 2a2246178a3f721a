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

    enum class Op { appear, disappear };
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
        {"a close at zero stays at zero and sets accessory again", Op::disappear, 0, Policy::accessory,
         {Policy::accessory}},
        {"a window opens again", Op::appear, 1, Policy::regular, {Policy::regular}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        applied.clear();
        if (step.op == Op::appear)
            DockPresence::mainWindowAppeared();
        else
            DockPresence::mainWindowDisappeared();
        EXPECT_EQ(DockPresence::openMainWindows(), step.count);
        EXPECT_EQ(DockPresence::activationPolicy(), step.policy);
        EXPECT_EQ(applied, step.applied);
    }
    DockPresence::setPolicyHandler({});
}
