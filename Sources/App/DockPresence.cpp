#include "App/DockPresence.h"

#include <limits>

#include <QtGlobal>

namespace DockPresence {
namespace {

int s_openMainWindows = 0;
ActivationPolicy s_policy = ActivationPolicy::regular;
std::function<void(ActivationPolicy)> s_handler;

void setPolicy(ActivationPolicy policy)
{
    s_policy = policy;
    if (s_handler)
        s_handler(policy);
}

} // namespace

int openMainWindows() { return s_openMainWindows; }

ActivationPolicy activationPolicy() { return s_policy; }

void mainWindowAppeared()
{
    if (s_openMainWindows == std::numeric_limits<int>::max())
        qFatal("DockPresence: main window count overflow");
    ++s_openMainWindows;
    if (s_policy != ActivationPolicy::regular)
        setPolicy(ActivationPolicy::regular);
}

void mainWindowDisappeared()
{
    s_openMainWindows = qMax(0, s_openMainWindows - 1);
    // Set again even when already accessory: a window closing at 0 re-applies it.
    if (s_openMainWindows == 0)
        setPolicy(ActivationPolicy::accessory);
}

void setPolicyHandler(std::function<void(ActivationPolicy)> handler) { s_handler = std::move(handler); }

} // namespace DockPresence
