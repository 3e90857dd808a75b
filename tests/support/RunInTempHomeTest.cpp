// The launcher that every other test program runs under, checked without it: this program
// starts the launcher itself, on a probe program, and looks at how it ends and what it leaves.

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder made for one run, standing in for the temporary folder of whoever runs the tests;
// removed with whatever is in it.
class CallerFolder
{
public:
    CallerFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/launcher-test-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~CallerFolder()
    {
        if (path.empty())
            return;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(path, error))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
        fs::remove_all(path, error);
    }
    CallerFolder(const CallerFolder&) = delete;
    CallerFolder& operator=(const CallerFolder&) = delete;

    // Everything in it, relative to it.
    std::vector<std::string> contents() const
    {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(path, error))
            names.push_back(fs::relative(entry.path(), path).string());
        return names;
    }

    std::string path;
};

struct LauncherRun
{
    int status = -1;      // as waitpid gives it
    std::string output;   // standard and error output of the launcher and all it started
    std::vector<std::string> lines;
};

// Runs the launcher on the probe with TMPDIR and HOME in the folder; then signal, when not 0,
// goes to the launcher once the probe is ready. Returns when the launcher has ended and every
// process that shares its output (the probe and whatever cleans up after it) has let it go.
LauncherRun runLauncher(const CallerFolder& folder, const std::vector<std::string>& probeArguments, int signal)
{
    LauncherRun run;
    int ends[2];
    if (pipe(ends) != 0)
        return run;
    const std::string home = folder.path + "/home";
    fs::create_directory(home);
    const pid_t launcher = fork();
    if (launcher < 0)
        return run;
    if (launcher == 0) {
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        close(ends[0]);
        close(ends[1]);
        setenv("TMPDIR", folder.path.c_str(), 1);
        setenv("HOME", home.c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(KV_LAUNCHER), const_cast<char*>(KV_LAUNCHER_PROBE)};
        for (const std::string& argument : probeArguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(KV_LAUNCHER, argv.data());
        _exit(127);
    }
    close(ends[1]);
    std::string pending;
    bool signalled = signal == 0;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        run.output.append(buffer, std::size_t(got));
        pending.append(buffer, std::size_t(got));
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
            run.lines.push_back(pending.substr(0, end));
            if (!signalled && run.lines.back() == "ready") {
                kill(launcher, signal);
                signalled = true;
            }
        }
    }
    close(ends[0]);
    while (waitpid(launcher, &run.status, 0) < 0 && errno == EINTR) {
    }
    return run;
}

// True when the process has ended: gone, or ended and not yet reaped by whoever took it over.
bool ended(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    if (!stat)
        return true;
    std::string line;
    std::getline(stat, line);
    const std::size_t name = line.rfind(')');
    return name != std::string::npos && line.compare(name + 1, 2, " Z") == 0;
}

std::string statusText(int status)
{
    std::ostringstream text;
    if (WIFEXITED(status))
        text << "exit code " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        text << "signal " << WTERMSIG(status);
    else
        text << "status " << status;
    return text.str();
}

} // namespace

// The launcher ends as its program does, and however it ends, the home and temporary folder it
// gave the program are gone with everything the program left in them, and so is the program.
TEST(RunInTempHome, EndsAsItsProgramAndLeavesNothing)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> probe;
        int signalToLauncher;
        int expected; // as waitpid gives it
    };
    const Case cases[] = {
        {"program passes", {"exit", "0"}, 0, 0},
        // A raw wait status handed on as exit code would be 256, that is 0: a pass.
        {"program fails", {"exit", "1"}, 0, 1 << 8},
        {"program fails with its own code", {"exit", "3"}, 0, 3 << 8},
        {"program ended by a signal", {"signal", std::to_string(SIGUSR1)}, 0, SIGUSR1},
        {"launcher terminated", {"wait"}, SIGTERM, SIGTERM},
        {"launcher interrupted", {"wait"}, SIGINT, SIGINT},
        {"launcher killed outright", {"wait"}, SIGKILL, SIGKILL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallerFolder folder;
        ASSERT_FALSE(folder.path.empty());

        const LauncherRun run = runLauncher(folder, c.probe, c.signalToLauncher);

        EXPECT_EQ(statusText(run.status), statusText(c.expected)) << run.output;
        // The probe's process id, home and temporary folder, and that it left its files there.
        ASSERT_GE(run.lines.size(), 4u) << run.output;
        ASSERT_EQ(run.lines[3], "ready") << run.output;
        const std::string& home = run.lines[1];
        const std::string& temp = run.lines[2];
        for (const std::string& given : {home, temp}) {
            EXPECT_EQ(given.rfind(folder.path + "/", 0), 0u) << given;
            EXPECT_NE(given.rfind(folder.path + "/home", 0), 0u) << given;
        }
        EXPECT_NE(home, temp);
        EXPECT_TRUE(ended(run.lines[0]));
        // Only the caller's empty home is left.
        EXPECT_EQ(folder.contents(), std::vector<std::string>{"home"}) << run.output;
    }
}
