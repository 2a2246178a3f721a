#pragma once

#include <QJsonObject>
#include <QString>

// The application's bundle settings: a small JSON object in the resources folder
// (share/cratewise/Info.json next to bin/), written by the packager, absent in a
// plain build. Only string values count; anything else reads as missing.
// A value; cheap to copy. Any thread.
class BundleInfo {
public:
    static constexpr char kFileName[] = "Info.json";
    static constexpr qint64 kMaxFileBytes = 64 * 1024;

    // applicationDirPath()/../share/cratewise
    static QString resourcesPath();
    // The running application's settings.
    static BundleInfo main();
    // The settings in `path`; none when the file is missing, too large or not a JSON object.
    static BundleInfo fromFile(const QString &path);

    BundleInfo() = default;
    explicit BundleInfo(QJsonObject values)
        : m_values(std::move(values))
    {}

    // The value of `key` trimmed of white space; empty when missing or not a string.
    QString string(const QString &key) const;

private:
    QJsonObject m_values;
};
