#pragma once

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

#include <QCoroTask>

#include "Platform/AppcastFeed.h"
#include "Platform/BundleInfo.h"

class QMessageBox;

// The software updater: reads the feed address and public key from the bundle
// settings, checks the signed feed in the background at most once a day and when
// the user asks, and shows its own dialog. An update is offered by opening its
// download page in the browser; nothing downloaded is ever run.
//
// Owner: UpdateChecker. Thread: GUI thread only. A check owns its replies; when
// the updater is destroyed a running check is dropped when its reply arrives, and
// its dialog closes with it.
class AppcastUpdater final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppcastUpdater)

public:
    static constexpr char kFeedURLKey[] = "AppcastFeedURL";
    static constexpr char kPublicKeyKey[] = "AppcastPublicKey";
    static constexpr qint64 kMaxFeedBytes = 1024 * 1024;
    static constexpr int kTimeoutSeconds = 30;
    static constexpr int kCheckIntervalHours = 24;
    // The first background check waits this long after launch, so it never slows it.
    static constexpr int kFirstCheckDelaySeconds = 60;
    static constexpr char kLastCheckSetting[] = "Updates/lastCheck";

    enum class Outcome { updateAvailable, upToDate, failed };
    Q_ENUM(Outcome)

    explicit AppcastUpdater(const BundleInfo &bundle, QString currentVersion, QObject *parent = nullptr);
    ~AppcastUpdater() override;

    // Starts the background schedule.
    void start();
    // A check the user asked for: its result is always shown.
    void checkForUpdates();

    // Tests shorten the time-out of the feed requests.
    void setTransferTimeout(std::chrono::milliseconds timeout) { m_transferTimeout = timeout; }

    bool isChecking() const { return m_checking; }
    // The dialog on screen, if any.
    QMessageBox *dialog() const;

    // When the next background check is due after one made at `lastCheck`.
    static QDateTime nextBackgroundCheck(const std::optional<QDateTime> &lastCheck, const QDateTime &now);

Q_SIGNALS:
    void checkFinished(AppcastUpdater::Outcome outcome);

private:
    QCoro::Task<> runCheck();
    void finish(Outcome outcome, const std::optional<AppcastFeed::Item> &item, const QString &problem);
    void showDialog(Outcome outcome, const std::optional<AppcastFeed::Item> &item, const QString &problem);
    void scheduleBackgroundCheck();

    QUrl m_feedURL;
    QByteArray m_publicKey;
    QVersionNumber m_currentVersion;
    QString m_currentVersionText;
    std::chrono::milliseconds m_transferTimeout{kTimeoutSeconds * 1000};
    QTimer m_backgroundTimer;
    QPointer<QMessageBox> m_dialog;
    bool m_checking = false;
    bool m_userWaiting = false;
};
