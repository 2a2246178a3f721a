#pragma once

// An open file descriptor, closed with this object (which also ends a lock
// taken on it). Any thread; one owner at a time.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd)
        : m_fd(fd)
    {}
    ~FileHandle() { reset(); }
    FileHandle(FileHandle &&other) noexcept
        : m_fd(other.release())
    {}
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    int fd() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release();
    void reset(int fd = -1);
    // A second descriptor of the same file (for another thread); invalid on failure.
    FileHandle duplicate() const;

private:
    int m_fd = -1;
};
