#include "Foundation/FileHandle.h"

#include <utility>

#include <fcntl.h>
#include <unistd.h>

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    if (this != &other)
        reset(other.release());
    return *this;
}

int FileHandle::release()
{
    return std::exchange(m_fd, -1);
}

void FileHandle::reset(int fd)
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
}

FileHandle FileHandle::duplicate() const
{
    return FileHandle(m_fd >= 0 ? ::fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1);
}
