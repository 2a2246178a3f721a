#pragma once

#include <QObject>

#include "Platform/BundleInfo.h"

class AppcastUpdater;

// Serves "Check for Updates…": configured when the bundle settings hold both the
// feed address and the public key (non-blank); the updater is then started at
// once. Their values are the updater's business.
// Owner: the application object. Thread: GUI thread only.
class UpdateChecker final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateChecker)

public:
    explicit UpdateChecker(const BundleInfo &bundle, QObject *parent = nullptr);
    ~UpdateChecker() override;

    bool isConfigured() const { return m_isConfigured; }
    bool canCheckForUpdates() const { return m_controller != nullptr; }
    // A check started by the user; does nothing when not configured.
    void checkForUpdates();

    AppcastUpdater *controller() const { return m_controller; }

private:
    AppcastUpdater *m_controller = nullptr;
    bool m_isConfigured = false;
};
