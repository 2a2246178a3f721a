#include "App/DockPresence.h"

#include <limits>

#include <QtGlobal>

namespace DockPresence {
namespace {

int s_openMainWindows = 0;
int s_openOtherWindows = 0;
ActivationPolicy s_policy = ActivationPolicy::regular;
std::function<void(ActivationPolicy)> s_handler;

void setPolicy(ActivationPolicy policy)
{
    s_policy = policy;
    if (s_handler)
        s_handler(policy);
}

void appeared(int &count)
{
    if (count == std::numeric_limits<int>::max())
        qFatal("DockPresence: window count overflow");
    ++count;
    if (s_policy != ActivationPolicy::regular)
        setPolicy(ActivationPolicy::regular);
}

void disappeared(int &count)
{
    count = qMax(0, count - 1);
    // Set again even when already accessory: a window closing at 0 re-applies it.
    if (s_openMainWindows == 0 && s_openOtherWindows == 0)
        setPolicy(ActivationPolicy::accessory);
}

} // namespace

int openMainWindows()
{
    return s_openMainWindows;
}

ActivationPolicy activationPolicy()
{
    return s_policy;
}

void mainWindowAppeared()
{
    appeared(s_openMainWindows);
}

void mainWindowDisappeared()
{
    disappeared(s_openMainWindows);
}

void otherWindowAppeared()
{
    appeared(s_openOtherWindows);
}

void otherWindowDisappeared()
{
    disappeared(s_openOtherWindows);
}

void setPolicyHandler(std::function<void(ActivationPolicy)> handler)
{
    s_handler = std::move(handler);
}

} // namespace DockPresence
