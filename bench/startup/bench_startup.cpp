// Start-up to the first paint of the main form, against a bare Qt Widgets program that shows one
// window with one button, in the same run on the offscreen platform. Each start is a fresh
// process: the benchmark runs itself again in the mode to measure and times it from the fork to
// the line the child prints when its window's first frame has been painted (children, text and
// the fonts that takes included). The two modes
// alternate; the median of the runs of each is compared.
//
// Usage: bench_startup [runs]   (11 of each by default, after one unmeasured start of each)
// The controller library is found in the build tree (or in $ZE_BUILD_DIR/lib).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_report.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/paths.h"
#include "qt/forms/unFormWindow_qt.h"
#include "qt/platform/signals_qt.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "ui/forms/unMain.h"
#include "ui/unToolkit.h"

namespace {

using Clock = std::chrono::steady_clock;

// ---- the child: one start, reporting its milestones on standard output ----

// "mark <name> <steady clock in ns>"; the parent subtracts the time of its fork. The clock is the
// system's monotonic one, the same in both processes.
void Mark(const char* name) {
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    std::printf("mark %s %lld\n", name, ns);
    std::fflush(stdout);
}

// Marks the end of the watched window's first paint, then ends the event loop. The window's paint
// event comes before any of it is drawn (its children, their text and the fonts that takes are
// still to come), so the mark waits until the event loop is back from that whole frame.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted_) {
            painted_ = true;
            QTimer::singleShot(0, qApp, [] {
                // The processor time first, so that the painted line ends the child's report.
                timespec cpu{};
                ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
                std::printf("cpu %.3f\n", cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6);
                Mark("painted");
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }
    bool Painted() const { return painted_; }

private:
    bool painted_ = false;
};

// Runs the event loop until the window's first paint; false when none came.
bool RunToFirstPaint(QWidget& window) {
    FirstPaint watcher;
    window.installEventFilter(&watcher);
    // A window that never paints must not hang the benchmark.
    QTimer::singleShot(30000, qApp, &QCoreApplication::quit);
    window.show();
    QCoreApplication::exec();
    window.removeEventFilter(&watcher);
    return watcher.Painted();
}

int BareChild(int& argc, char** argv) {
    QApplication app(argc, argv);
    Mark("application");
    QWidget window;
    window.resize(341, 293);
    QPushButton button("Button", &window);
    button.setGeometry(0, 0, 161, 25);
    Mark("form");
    return RunToFirstPaint(window) ? 0 : 3;
}

// What the windowed start does before the main form's first paint, in its order, through the
// same toolkit calls. The instance lock and the activation socket have a name of their own, so
// that the benchmark neither meets nor disturbs a ZE_Dadadi running beside it.
int ProgramChild(int& argc, char** argv, const std::string& folder) {
    const char* const instance = "ZE_Dadadi_bench_startup";
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    platform::SetCommandLineArgs({});
    // The text log goes to the benchmark's folder, beside a stand-in executable.
    platform::SetExePathForTesting(folder + "ZE_Dadadi");
    platform::InstanceLock mutex;
    if (mutex.Acquire(instance) != platform::InstanceLock::Result::Acquired) {
        std::fprintf(stderr, "the instance lock %s is not free\n", instance);
        return 4;
    }
    std::string why;
    auto app = toolkit::StartApplication(argc, argv, toolkit::TStart::Windowed, why);
    if (!app) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 5;
    }
    toolkit::InstallHooks(instance);
    auto activation = toolkit::ListenForActivation(instance);
    Mark("application");
    toolkit::ReadyForWindows();
    GetProgramWebots();
    Mark("program");
    auto form = std::make_unique<TfmMain>();
    TfmMain* mainForm = form.get();
    platform::TerminationSignals termination([mainForm](int) { mainForm->Close(); });
    Mark("form");
    const bool painted = RunToFirstPaint(*FormWidget(*form));
    mutex.Release();
    // As at the program's end: the program goes before the forms.
    FreeProgramWebots();
    form.reset();
    return painted ? 0 : 3;
}

// ---- the parent ----

struct Start {
    bool ok = false;
    double toPaintMs = 0;
    std::map<std::string, double> marksMs;  // each milestone, from the fork
    double cpuMs = 0;                        // the child's processor time to its first paint, all threads
};

// Starts this program in `mode` and times it to its first paint. The child's standard error goes
// to `errors`, shown when the start fails.
Start RunChild(const std::string& self, const char* mode, const std::string& folder, const std::string& errors) {
    Start out;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return out;
    const Clock::time_point forked = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return out;
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
        ::execl(self.c_str(), self.c_str(), "--child", mode, folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[512];
    bool painted = false;
    const Clock::time_point deadline = forked + std::chrono::seconds(60);
    while (!painted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd p{fds[0], POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        const size_t mark = text.find("mark painted ");
        painted = mark != std::string::npos && text.find('\n', mark) != std::string::npos;
    }
    const Clock::time_point seen = Clock::now();
    if (!painted) ::kill(pid, SIGKILL);
    // The child then finishes (the program mode through the program's own end).
    int status = 0;
    while (::read(fds[0], buffer, sizeof buffer) > 0) {
    }
    ::close(fds[0]);
    ::waitpid(pid, &status, 0);
    out.ok = painted && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    out.toPaintMs = std::chrono::duration<double, std::milli>(seen - forked).count();

    const long long forkNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(forked.time_since_epoch()).count();
    size_t at = 0;
    while ((at = text.find("mark ", at)) != std::string::npos) {
        char name[64];
        long long ns = 0;
        if (std::sscanf(text.c_str() + at, "mark %63s %lld", name, &ns) == 2) out.marksMs[name] = (ns - forkNs) / 1e6;
        at += 5;
    }
    const size_t cpu = text.find("cpu ");
    if (cpu != std::string::npos) out.cpuMs = std::atof(text.c_str() + cpu + 4);
    return out;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string SelfPath() {
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<size_t>(n));
}

void ShowErrors(const char* mode, const std::string& errors) {
    std::fprintf(stderr, "the %s start failed; its standard error:\n", mode);
    if (FILE* f = std::fopen(errors.c_str(), "r")) {
        char line[1024];
        while (std::fgets(line, sizeof line, f)) std::fputs(line, stderr);
        std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::strcmp(argv[1], "--child") == 0) {
        Mark("main");
        int qtArgc = 1;
        if (std::strcmp(argv[2], "bare") == 0) return BareChild(qtArgc, argv);
        if (std::strcmp(argv[2], "program") == 0) return ProgramChild(qtArgc, argv, argv[3]);
        return 2;
    }
    const int runs = argc > 1 ? std::atoi(argv[1]) : 11;
    if (runs <= 0) {
        std::fprintf(stderr, "usage: %s [runs]\n", argv[0]);
        return 2;
    }
    const std::string self = SelfPath();
    if (self.empty()) {
        std::fprintf(stderr, "cannot find this program's own path\n");
        return 1;
    }
    // The children inherit this environment: offscreen, the simulated controller at its own pace.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char* build = std::getenv("ZE_BUILD_DIR");
    const std::string library = std::string(build && *build ? build : ZE_BENCH_BUILD_DIR) + "/lib/libController.so";
    setenv("ZE_DADADI_CONTROLLER", library.c_str(), 1);
    unsetenv("ZE_CONTROLLER_REALTIME");
    unsetenv("ZE_CONTROLLER_STEPS");
    unsetenv("ZE_CONTROLLER_STEP_MS");
    const std::string folder = platform::MakeTempDir("ze_bench_startup_");
    const std::string errors = folder + "child.err";

    struct Mode {
        const char* name;
        std::vector<double> toPaint, cpu;
        std::map<std::string, std::vector<double>> marks;
    } modes[] = {{"bare", {}, {}, {}}, {"program", {}, {}, {}}};
    for (int r = 0; r < runs + 1; ++r) {
        for (Mode& mode : modes) {
            const Start start = RunChild(self, mode.name, folder, errors);
            if (!start.ok) {
                ShowErrors(mode.name, errors);
                platform::RemoveTree(folder);
                return 1;
            }
            if (r == 0) continue;  // warm-up: libraries into the page cache
            mode.toPaint.push_back(start.toPaintMs);
            mode.cpu.push_back(start.cpuMs);
            for (const auto& [name, ms] : start.marksMs) mode.marks[name].push_back(ms);
        }
    }
    platform::RemoveTree(folder);

    const double bare = Median(modes[0].toPaint), ours = Median(modes[1].toPaint);
    std::printf("start-up to the first paint, offscreen, median of %d fresh processes each, alternating\n", runs);
    for (const Mode& mode : modes) {
        std::printf("  %-8s %8.1f ms   (milestones from the fork:", mode.name, Median(mode.toPaint));
        for (const char* name : {"main", "application", "program", "form", "painted"}) {
            auto it = mode.marks.find(name);
            if (it != mode.marks.end()) std::printf(" %s %.1f", name, Median(it->second));
        }
        std::printf("; processor time %.1f)\n", Median(mode.cpu));
    }
    const double ratio = bare > 0 ? ours / bare : 0.0;
    std::printf("  ratio program/bare: %.3f; goal at most 1.2: %s\n", ratio, ratio <= 1.2 ? "met" : "NOT met");
    bench::Report("start-up to first paint", ours, "ms", "bare Qt Widgets program", bare, ratio,
                  bench::RatioAtMost(1.2));
    return 0;
}
