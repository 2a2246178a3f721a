#include "Foundation/AbandonableInput.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Foundation/WorkerPools.h"

AbandonableInput::AbandonableInput(QByteArray data, const std::atomic<bool> *stop)
    : m_data(std::move(data))
    , m_stop(stop)
{
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool AbandonableInput::isAbandoned() const
{
    return WorkerPools::abandoning() || (m_stop && m_stop->load());
}

qint64 AbandonableInput::readData(char *into, qint64 most)
{
    if (isAbandoned())
        return -1;
    const qint64 count = std::clamp<qint64>(m_data.size() - pos(), 0, most);
    std::memcpy(into, m_data.constData() + pos(), size_t(count));
    return count;
}
