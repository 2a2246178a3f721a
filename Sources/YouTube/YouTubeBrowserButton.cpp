/*
 * Builds the toolbar button and sends each click to one action shared by all instances, so setting
 * that action once serves buttons made before or after it.
 */
#include "YouTube/YouTubeBrowserButton.h"

namespace {

std::function<void()> &openAction()
{
    static std::function<void()> action;
    return action;
}

} // namespace

YouTubeBrowserButton::YouTubeBrowserButton(bool compact, QWidget *parent)
    : CWButton(compact ? ButtonStyle::icon : ButtonStyle::secondary, compact ? QString() : tr("YouTube"),
               QStringLiteral("play.rectangle"), parent)
    , m_compact(compact)
{
    setObjectName(QStringLiteral("youtubeBrowserButton"));
    setAccessibleName(tr("Open YouTube audio browser"));
    setToolTip(tr("Find and download audio from YouTube (Shift+Ctrl+Y)"));
    connect(this, &QAbstractButton::clicked, this, &YouTubeBrowserButton::openWindow);
}

void YouTubeBrowserButton::setOpenWindowAction(std::function<void()> action)
{
    openAction() = std::move(action);
}

void YouTubeBrowserButton::openWindow()
{
    // Runs a copy, so the action may replace or clear the shared one while running. With none set,
    // a click does nothing.
    if (const std::function<void()> action = openAction())
        action();
}
