// Runs one test program in a folder of its own, made empty for it and removed after it:
//
//     run_in_temp_home PROGRAM [ARGUMENTS...]
//
// The folder holds the program's home and its temporary folder (TMPDIR). Whatever the program
// or the libraries under it keep for the user (Qt's settings such as a file dialog's last
// folder, font and shader caches) goes there, and so does whatever it leaves among the
// temporary files (Qt writes its settings at exit, into a folder a test may have removed
// already); nothing lands in the home or the temporary folder of whoever runs the tests. The
// XDG folders are pointed into the home as well, since a set one would be used in place of it.
//
// The program's exit code is passed on; a program ended by a signal ends this one by the same
// signal. A program that passed but whose folder cannot be removed fails: the run would leave
// files behind. Interrupted or terminated, this ends the program and removes the folder; killed
// outright, a helper of its own removes the folder once the program has ended too.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

pid_t g_child = 0;

// An interrupted or terminated run still removes its folder: the signal goes to the program,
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

bool removeFolder(const std::string& folder)
{
    openForRemoval(folder);
    std::error_code error;
    fs::remove_all(folder, error);
    if (!error)
        return true;
    std::fprintf(stderr, "run_in_temp_home: cannot remove %s: %s\n", folder.c_str(), error.message().c_str());
    return false;
}

// Removes the folder on the way out and tells the sweeper that nothing is left for it to do.
class Folder
{
public:
    explicit Folder(std::string path) : m_path(std::move(path)) {}
    ~Folder() { remove(); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const std::string& path() const { return m_path; }

    // A process in a session of its own, out of reach of the terminal's interrupts, that
    // removes the folder when this launcher has been killed outright: it waits for the end of
    // a pipe whose writing end this launcher and the program (which inherits it) hold, and
    // removes the folder when that end comes without word that it was removed already.
    bool startSweeper()
    {
        int ends[2];
        if (pipe(ends) != 0) {
            std::fprintf(stderr, "run_in_temp_home: cannot make a pipe: %s\n", std::strerror(errno));
            return false;
        }
        const pid_t sweeper = fork();
        if (sweeper < 0) {
            std::fprintf(stderr, "run_in_temp_home: cannot start a sweeper: %s\n", std::strerror(errno));
            close(ends[0]);
            close(ends[1]);
            return false;
        }
        if (sweeper == 0) {
            close(ends[1]);
            setsid();
            for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
                std::signal(signal, SIG_IGN);
            // Its output stays that of the run, so that whoever reads it to its end waits for
            // the folder to go.
            const int null = open("/dev/null", O_RDONLY);
            if (null >= 0)
                dup2(null, STDIN_FILENO);
            char word = 0;
            ssize_t got = 0;
            do {
                got = read(ends[0], &word, 1);
            } while (got < 0 && errno == EINTR);
            if (got == 0)
                removeFolder(m_path);
            _exit(0);
        }
        close(ends[0]);
        m_sweeper = ends[1];
        return true;
    }

    // False when the folder could not be removed; said on the error output.
    bool remove()
    {
        if (m_removed)
            return m_removedWhole;
        m_removed = true;
        m_removedWhole = removeFolder(m_path);
        if (m_sweeper >= 0) {
            // A sweeper that is gone must not end this run; the program, which would have
            // inherited the setting, has ended already.
            std::signal(SIGPIPE, SIG_IGN);
            const char word = 'r';
            while (write(m_sweeper, &word, 1) < 0 && errno == EINTR) {
            }
            close(m_sweeper);
            m_sweeper = -1;
        }
        return m_removedWhole;
    }

private:
    std::string m_path;
    int m_sweeper = -1;
    bool m_removed = false;
    bool m_removedWhole = false;
};

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: run_in_temp_home PROGRAM [ARGUMENTS...]\n");
        return 2;
    }

    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kv-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "run_in_temp_home: cannot make a folder in %s: %s\n", pattern.c_str(),
                     std::strerror(errno));
        return 2;
    }
    Folder folder(pattern);
    const std::string home = folder.path() + "/home";
    const std::string temp = folder.path() + "/tmp";
    const std::string local = home + "/.local";
    const std::string runtime = home + "/runtime";
    if (!folder.startSweeper() || !makeFolder(home) || !makeFolder(temp) || !makeFolder(local)
        || !makeFolder(runtime))
        return 2;
    setenv("HOME", home.c_str(), 1);
    setenv("TMPDIR", temp.c_str(), 1);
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
    const bool removed = folder.remove();

    if (waited < 0)
        return 2;
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 && !removed ? 2 : WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        std::signal(signal, SIG_DFL);
        raise(signal);
        return 128 + signal;
    }
    return 2;
}
