#pragma once

#include <csignal>
#include <sys/resource.h>

// While one lives, every write that would grow a file fails as on a full disk (the kernel
// refuses it with EFBIG, the way a full file system refuses with ENOSPC): files can still be
// created and opened, but no byte lands in them. Works for any user, unlike mounting a small
// file system.
class FullDisk {
public:
    FullDisk()
    {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN); // else the kernel ends the process
        rlimit none = m_old;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    rlimit m_old {};
    void (*m_oldHandler)(int) = nullptr;
};
