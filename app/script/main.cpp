// conicity-script: runs the report's scripts for the program, which starts it with a socket as
// its standard input. Whatever a script does to this process, the program lives on.

#include "script/ReportScriptHost.h"

#include <QCoreApplication>

#include <algorithm>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <csignal>
#include <unistd.h>

namespace {

#ifdef KV_SCRIPT_MEMORY_LIMIT
// Room for the engine's stack, its heap and the longest texts that scripts may build, and
// no more than half the machine's memory, so the program and the machine keep room when a
// script asks for everything.
rlim_t memoryLimit()
{
    constexpr rlim_t Most = rlim_t(4) << 30;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return Most;
    return std::min(Most, rlim_t(pages) * rlim_t(pageSize) / 2);
}
#endif

void limitThisProcess()
{
    // A script that brings the engine down leaves no core file behind.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
#ifdef KV_SCRIPT_MEMORY_LIMIT
    // Never above a limit the program itself runs under.
    rlimit space{};
    if (getrlimit(RLIMIT_AS, &space) == 0) {
        const rlim_t limit = std::min(memoryLimit(), space.rlim_max);
        space.rlim_cur = limit;
        space.rlim_max = limit;
        setrlimit(RLIMIT_AS, &space);
    }
#endif
    // Scripts end with the program, even when it ends without a word.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
}

} // namespace

int main(int argc, char** argv)
{
    limitThisProcess();
    QCoreApplication app(argc, argv);
    return ReportScriptHost::serve(STDIN_FILENO);
}
