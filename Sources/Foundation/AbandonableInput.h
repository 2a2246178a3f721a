#pragma once

#include <atomic>

#include <QByteArray>
#include <QIODevice>

// Bytes as a decoder reads them, that read as ended once their work is
// abandoned: the application goes (WorkerPools::abandoning()) or `stop`, when
// given, turns true. A decode under way then stops at its next read. Not a
// QBuffer: the JPEG reader takes a buffer's bytes all at once and would never
// read again.
//
// Thread: the decoding one; `stop` may be set from any thread and must outlive
// the input.
class AbandonableInput final : public QIODevice {
public:
    explicit AbandonableInput(QByteArray data, const std::atomic<bool> *stop = nullptr);

    qint64 size() const override { return m_data.size(); }
    // Whether the work reading it is to stop.
    bool isAbandoned() const;

protected:
    qint64 readData(char *into, qint64 most) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    const QByteArray m_data;
    const std::atomic<bool> *m_stop;
};
