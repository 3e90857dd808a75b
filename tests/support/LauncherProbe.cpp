// A test program for the launcher's own tests:
//
//     launcher_probe exit CODE | signal NUMBER | wait
//
// It leaves files in its home and its temporary folder, among them a folder closed to writing,
// prints its process id, home and temporary folder and "ready" on lines of their own, and then
// exits with CODE, ends itself by signal NUMBER, or waits until a signal ends it.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool leave(const std::string& file)
{
    std::FILE* out = std::fopen(file.c_str(), "w");
    return out && std::fputs("left behind\n", out) >= 0 && std::fclose(out) == 0;
}

// As a test leaves them: settings written at exit, a temporary folder that was not removed,
// and one closed to writing.
bool leaveFiles(const std::string& home, const std::string& temp)
{
    const std::string kept = temp + "/app_SomeTest-AbCdEf";
    const std::string closed = temp + "/closed";
    return mkdir((home + "/.config").c_str(), 0700) == 0 && leave(home + "/.config/QtProject.conf")
        && mkdir(kept.c_str(), 0700) == 0 && mkdir((kept + "/config").c_str(), 0700) == 0
        && leave(kept + "/config/QtProject.conf") && mkdir(closed.c_str(), 0700) == 0
        && leave(closed + "/file") && chmod(closed.c_str(), 0500) == 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string action = argc > 1 ? argv[1] : "";
    const int number = argc > 2 ? std::atoi(argv[2]) : 0;
    const char* home = std::getenv("HOME");
    const char* temp = std::getenv("TMPDIR");
    if (!home || !temp || !leaveFiles(home, temp)) {
        std::fprintf(stderr, "launcher_probe: cannot leave files in HOME and TMPDIR\n");
        return 100;
    }
    std::printf("%ld\n%s\n%s\nready\n", long(getpid()), home, temp);
    std::fflush(stdout);
    if (action == "exit")
        return number;
    if (action == "signal") {
        std::signal(number, SIG_DFL);
        raise(number);
    } else if (action == "wait") {
        for (;;)
            pause();
    }
    std::fprintf(stderr, "usage: launcher_probe exit CODE | signal NUMBER | wait\n");
    return 101;
}
