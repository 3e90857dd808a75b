#pragma once

// Runs a piece of a test in a forked child, so that what it changes about the
// process (a file-size limit, dropped privileges) never reaches the other tests.

#include <QtGlobal>

#include <cerrno>
#include <csignal>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// The child's answer: 1 for true, 0 for false; 3 when fn threw (std::bad_alloc where
// memory ran out); -1 when it could not be run or did not exit by itself, and whatever
// other code fn's setup exits with.
template<typename Fn>
int inChild(Fn fn)
{
    const pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // No exit handlers: they belong to the parent. Nor may an exception unwind into the
        // child's copy of the test runner, which would go on with the other tests.
        try {
            _exit(fn() ? 1 : 0);
        } catch (...) {
            _exit(3);
        }
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// fn's result under a file-size limit of limit bytes, with the signal that a write
// past it raises left to end the process, as it does by default: for code that is to
// live on past the limit by itself. 2 when the limit could not be set.
template<typename Fn>
int underFileSizeLimit(qint64 limit, Fn fn)
{
    return inChild([&] {
        std::signal(SIGXFSZ, SIG_DFL);
        const rlimit lim{rlim_t(limit), rlim_t(limit)};
        if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
            _exit(2);
        return fn();
    });
}

// The save's result under a file-size limit of limit bytes: the write that
// crosses it is cut short and the next one fails with EFBIG (the signal is
// ignored so that the save sees the error). 2 when the limit could not be set.
template<typename Save>
int saveUnderSizeLimit(qint64 limit, Save save)
{
    return underFileSizeLimit(limit, [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        return save();
    });
}

// fn's result with the child's address space held to limit bytes: an allocation
// beyond it fails as it would on a machine with that much memory. 2 when the limit
// could not be set.
template<typename Fn>
int underAddressSpaceLimit(qint64 limit, Fn fn)
{
    return inChild([&] {
        const rlimit lim{rlim_t(limit), rlim_t(limit)};
        if (setrlimit(RLIMIT_AS, &lim) != 0)
            _exit(2);
        return fn();
    });
}

// Root passes every permission check; without these it is held to the mode bits
// like any owner, so a folder closed to new files is closed to it too. For a
// child only: nothing gives them back.
inline bool dropPermissionOverride()
{
    __user_cap_header_struct head{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (syscall(SYS_capget, &head, data) != 0)
        return false;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
    return syscall(SYS_capset, &head, data) == 0;
}

} // namespace testsupport
