#include "App/UpdateChecker.h"

#include "BuildConfig.h"
#include "App/AppcastUpdater.h"

UpdateChecker::UpdateChecker(const BundleInfo &bundle, QObject *parent)
    : QObject(parent)
{
    const bool hasKey = !bundle.string(QLatin1String(AppcastUpdater::kPublicKeyKey)).isEmpty();
    const bool hasFeed = !bundle.string(QLatin1String(AppcastUpdater::kFeedURLKey)).isEmpty();
    if (!hasKey || !hasFeed)
        return;
    m_isConfigured = true;
    m_controller = new AppcastUpdater(bundle, QString::fromLatin1(BuildConfig::version), this);
    m_controller->start();
}

UpdateChecker::~UpdateChecker() = default;

void UpdateChecker::checkForUpdates()
{
    if (m_controller)
        m_controller->checkForUpdates();
}
