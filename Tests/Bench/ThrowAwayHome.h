#pragma once

#include <initializer_list>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// Points HOME, the XDG folders and any `extra` variables at folders of their own
// in a throw-away directory, so a bench run writes nothing of the developer's.
class ThrowAwayHome {
public:
    explicit ThrowAwayHome(std::initializer_list<const char *> extra = {})
    {
        for (const char *name : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOWNLOAD_DIR"})
            point(name);
        for (const char *name : extra)
            point(name);
    }

    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    void point(const char *name)
    {
        const QByteArray folder = QFile::encodeName(m_dir.path()) + '/' + name;
        QDir().mkpath(QFile::decodeName(folder));
        qputenv(name, folder);
    }

    QTemporaryDir m_dir;
};
