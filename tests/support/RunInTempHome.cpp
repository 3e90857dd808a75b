// Runs one test program with a home folder of its own, made empty for it and removed after it:
//
//     run_in_temp_home PROGRAM [ARGUMENTS...]
//
// Whatever the program or the libraries under it keep for the user (Qt's settings such as a
// file dialog's last folder, font and shader caches) goes there and not into the home of
// whoever runs the tests. The XDG folders are pointed into it as well, since a set one would
// be used in place of the home. The program's exit code is passed on; a program ended by a
// signal ends this one by the same signal.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

pid_t g_child = 0;

// An interrupted or terminated run still removes its home: the signal goes to the program,
// which ends, and this goes on to clean up after it.
void forwardSignal(int signal)
{
    if (g_child > 0)
        kill(g_child, signal);
}

bool makeFolder(const std::string& path)
{
    if (mkdir(path.c_str(), 0700) == 0)
        return true;
    std::fprintf(stderr, "run_in_temp_home: cannot make %s: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

// A test may leave a folder it closed to writing; as its owner the folder can be opened again.
void openForRemoval(const fs::path& folder)
{
    std::error_code error;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add, error);
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error))
            openForRemoval(it->path());
    }
}

void removeHome(const std::string& home)
{
    openForRemoval(home);
    std::error_code error;
    fs::remove_all(home, error);
    if (error)
        std::fprintf(stderr, "run_in_temp_home: cannot remove %s: %s\n", home.c_str(), error.message().c_str());
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_in_temp_home PROGRAM [ARGUMENTS...]\n");
        return 2;
    }

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-test-home-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "run_in_temp_home: cannot make a home in %s: %s\n", pattern.c_str(), std::strerror(errno));
        return 2;
    }
    const std::string home = pattern;
    const std::string local = home + "/.local";
    const std::string runtime = home + "/runtime";
    if (!makeFolder(local) || !makeFolder(runtime)) {
        removeHome(home);
        return 2;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (local + "/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (local + "/state").c_str(), 1);
    // Qt wants it owned by the user and closed to others, as this one is.
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    struct sigaction forward = {};
    forward.sa_handler = forwardSignal;
    sigemptyset(&forward.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        sigaction(signal, &forward, nullptr);

    const pid_t runner = getpid();
    g_child = fork();
    if (g_child < 0) {
        std::fprintf(stderr, "run_in_temp_home: cannot start %s: %s\n", argv[1], std::strerror(errno));
        removeHome(home);
        return 2;
    }
    if (g_child == 0) {
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            std::signal(signal, SIG_DFL);
        // A run killed outright (as a test runner does past its timeout) takes the program
        // with it rather than leaving it running on its own.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != runner)
            _exit(127);
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "run_in_temp_home: cannot run %s: %s\n", argv[1], std::strerror(errno));
        _exit(127);
    }

    int status = 0;
    pid_t waited = 0;
    do {
        waited = waitpid(g_child, &status, 0);
    } while (waited < 0 && errno == EINTR);
    removeHome(home);

    if (waited < 0)
        return 2;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        std::signal(signal, SIG_DFL);
        raise(signal);
        return 128 + signal;
    }
    return 2;
}
