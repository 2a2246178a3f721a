#include "Console/AudioReadyLedger.h"

#include <algorithm>

#include <QCoreApplication>
#include <QHash>
#include <QVariant>

#include "Console/ConsoleSettingsKey.h"
#include "Console/ConsoleSettingsWriter.h"

namespace {

QHash<QString, std::weak_ptr<AudioReadyLedger>> &ledgersInUse()
{
    // Never destroyed: an observer may go after static destruction began.
    static auto *ledgers = new QHash<QString, std::weak_ptr<AudioReadyLedger>>;
    return *ledgers;
}

} // namespace

std::shared_ptr<AudioReadyLedger> AudioReadyLedger::of(const QString &token)
{
    std::weak_ptr<AudioReadyLedger> &slot = ledgersInUse()[token];
    std::shared_ptr<AudioReadyLedger> ledger = slot.lock();
    if (!ledger) {
        ledger = std::make_shared<AudioReadyLedger>(token);
        slot = ledger;
    }
    return ledger;
}

AudioReadyLedger::AudioReadyLedger(QString token)
    : m_token(std::move(token))
{
    const QStringList ready =
        ConsoleSettingsWriter::read(ConsoleSettingsKey::make(ConsoleSettingsKey::kReadyPrefix, m_token)).toStringList();
    m_ready = QSet<QString>(ready.cbegin(), ready.cend());
    const QStringList owed =
        ConsoleSettingsWriter::read(ConsoleSettingsKey::make(ConsoleSettingsKey::kOwedPrefix, m_token)).toStringList();
    for (const QString &key : owed) {
        if (!m_ready.contains(key) && !m_owedSet.contains(key)) {
            m_owed.append(key);
            m_owedSet.insert(key);
        }
    }
    while (m_owed.size() > kMaxOwedTracks)
        m_owedSet.remove(m_owed.takeFirst());
}

AudioReadyLedger::~AudioReadyLedger()
{
    flush();
    // Only the ledger in use is listed; a newer one of the token may be.
    auto &ledgers = ledgersInUse();
    const auto found = ledgers.find(m_token);
    if (found != ledgers.end() && found->expired())
        ledgers.erase(found);
}

void AudioReadyLedger::owe(const QStringList &trackKeys)
{
    // Of a burst longer than the ledger keeps, only its newest debts could stay.
    bool changed = false;
    for (qsizetype i = std::max<qsizetype>(0, trackKeys.size() - kMaxOwedTracks); i < trackKeys.size(); ++i) {
        const QString &trackKey = trackKeys[i];
        if (m_ready.contains(trackKey) || m_owedSet.contains(trackKey))
            continue;
        m_owed.append(trackKey);
        m_owedSet.insert(trackKey);
        changed = true;
    }
    while (m_owed.size() > kMaxOwedTracks)
        m_owedSet.remove(m_owed.takeFirst());
    if (changed)
        persist();
}

bool AudioReadyLedger::settle(const QString &trackKey)
{
    const bool owed = m_owedSet.remove(trackKey);
    if (owed)
        m_owed.removeOne(trackKey);
    const bool isNew = !m_ready.contains(trackKey);
    m_ready.insert(trackKey);
    if (owed || isNew)
        persist();
    return owed && isNew;
}

void AudioReadyLedger::persist()
{
    if (std::exchange(m_persistQueued, true))
        return;
    QCoreApplication *application = QCoreApplication::instance();
    if (!application) {
        persistNow();
        return;
    }
    QMetaObject::invokeMethod(
        application,
        [ledger = weak_from_this()] {
            if (const std::shared_ptr<AudioReadyLedger> alive = ledger.lock())
                alive->flush();
        },
        Qt::QueuedConnection);
}

void AudioReadyLedger::flush()
{
    if (m_persistQueued)
        persistNow();
}

void AudioReadyLedger::persistNow()
{
    m_persistQueued = false;
    // Copies of the implicitly shared lists, encoded on the writer's thread.
    ConsoleSettingsWriter::write(ConsoleSettingsKey::make(ConsoleSettingsKey::kReadyPrefix, m_token),
                                 [ready = m_ready] { return QVariant(QStringList(ready.cbegin(), ready.cend())); });
    ConsoleSettingsWriter::write(ConsoleSettingsKey::make(ConsoleSettingsKey::kOwedPrefix, m_token),
                                 [owed = m_owed] { return QVariant(owed); });
}
