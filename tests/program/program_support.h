// Shared pieces of the robot-control program's tests: a program folder with its text log, the
// log read back as lines, and the lines a start and a finish are expected to write.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logging/log_lines.h"
#include "logging/unLogDocuments.h"
#include "platform/dynlib.h"
#include "platform/paths.h"
#include "shell/Nord_QM_Program_Webots.h"
#include "test_support.h"
#include "webots/webots_support.h"

namespace programtest {

// One line of the text log: type, group code and text (UTF-8: the tests run without a locale,
// where the code page is UTF-8).
struct FileLine {
    int type;  // TLogTypeMessage, or -1 for a line that is not laid out as a log line
    std::string group;
    std::string text;
    bool operator==(const FileLine&) const = default;
};

inline void PrintTo(const FileLine& l, std::ostream* os) { *os << "{" << l.type << "," << l.group << ",\"" << l.text << "\"}"; }

inline FileLine Info(const std::string& text) { return {ltInformation, "Gen", text}; }
inline FileLine Error(const std::string& text) { return {ltError, "Gen", text}; }
inline FileLine Callback(const std::string& text) { return {ltNone, "Non", text}; }

inline FileLine ParseLogLine(const std::string& line) {
    constexpr size_t stamp = logtest::kFileStamp.size();
    if (line.size() < stamp || !logtest::MatchesLayout(line.substr(0, stamp), logtest::kFileStamp))
        return {-1, "", line};
    std::string rest = line.substr(stamp);
    int type = ltNone;
    size_t column = 1;
    const std::pair<const char*, TLogTypeMessage> columns[] = {
        {" ERROR   ", ltError}, {" WARNING ", ltWarning}, {" INFO    ", ltInformation}};
    for (const auto& [text, t] : columns)
        if (rest.rfind(text, 0) == 0) {
            type = t;
            column = 9;
        }
    if (type == ltNone && rest.rfind(" ", 0) != 0) return {-1, "", line};
    rest.erase(0, column);
    size_t colon = rest.find(": ");
    if (colon == std::string::npos) return {-1, "", line};
    return {type, rest.substr(0, colon), rest.substr(colon + 2)};
}

// Every whole line of the log file.
inline std::vector<FileLine> ReadLogLines(const std::string& path) {
    const std::string all = testsupport::ReadFile(path);
    std::vector<FileLine> lines;
    for (size_t pos = 0, end; (end = all.find("\r\n", pos)) != std::string::npos; pos = end + 2)
        lines.push_back(ParseLogLine(all.substr(pos, end - pos)));
    return lines;
}

inline size_t CountText(const std::vector<FileLine>& lines, const std::string& text) {
    size_t n = 0;
    for (const FileLine& l : lines) n += l.text == text;
    return n;
}

// True once `done` holds for the log's lines; false after the timeout.
inline bool WaitForLog(const std::string& path, const std::function<bool(const std::vector<FileLine>&)>& done,
                       std::chrono::milliseconds timeout = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done(ReadLogLines(path))) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The system loader's words for why `path` cannot be loaded.
inline std::string LoaderReason(const std::string& path) {
    int error = 0;
    std::string reason;
    platform::LibraryHandle h = platform::OpenLibrary(path, error, &reason);
    if (h != platform::InvalidLibrary) platform::CloseLibrary(h);
    return reason;
}

// The program's line after a failed load: the path, the error in words with the loader's own,
// and how to name another library; in Russian in the log, in English on standard error.
inline std::string UnloadableText(const std::string& path, int loadError, bool english = false) {
    const char* words = loadError == platform::ErrorFileNotFound
                            ? (english ? ", no such file" : ", нет такого файла")
                        : loadError == platform::ErrorModuleNotFound
                            ? (english ? ", the file or a library it needs is missing" : ", нет файла или нужной ему библиотеки")
                            : (english ? ", the file cannot be loaded" : ", файл не загружается");
    if (english)
        return "The controller library \"" + path + "\" cannot be loaded: error " + std::to_string(loadError) + words +
               " (" + LoaderReason(path) +
               "). Choose another with -CONTROLLER=path or the environment variable ZE_DADADI_CONTROLLER.";
    return "Библиотеку контроллера \"" + path + "\" загрузить нельзя: ошибка " + std::to_string(loadError) + words +
           " (" + LoaderReason(path) +
           "). Укажите другую ключом -CONTROLLER=путь или переменной окружения ZE_DADADI_CONTROLLER.";
}

// The library's lines of a start: its start line, then either the loaded line and one line per
// entry point (those in `missing` as errors), or the error line with `loadError` and the
// program's explanation.
inline std::vector<FileLine> LibraryLines(const std::string& path, const std::set<std::string>& missing = {},
                                          int loadError = 0) {
    std::vector<FileLine> lines = {
        Info("Инициализация библиотеки \"" + path + "\" <TWeBotControllerLibrary.Initialize>")};
    if (loadError) {
        lines.push_back(Error("Ошибка при инициализации. Не правильное значение Handle=0 Error=" +
                              std::to_string(loadError) + " <TWeBotControllerLibrary.Initialize>"));
        lines.push_back(Error(UnloadableText(path, loadError)));
        return lines;
    }
    lines.push_back(Info("Инициализировано <TWeBotControllerLibrary.Initialize>"));
    for (const auto& entry : TWeBotControllerLibrary::EntryPoints) {
        const std::string name = testsupport::U8(entry.Name);
        if (missing.count(name))
            lines.push_back(Error("Адрес процедуры \"" + name + "\" не получен. Модуль \"" + path + "\""));
        else
            lines.push_back(Info("Адрес процедуры \"" + name + "\" из модуля \"" + path + "\" получен"));
    }
    return lines;
}

// Robot, world, the announcement and the Live call line, with Live's error line when it failed.
inline std::vector<FileLine> RobotLines(const std::string& liveError = "") {
    std::vector<FileLine> lines = {
        Info("Инициализация обекта \"TWeBotRobot\""), Info("Объект \"TWeBotRobot\" инициализирован"),
        Info("Инициализация обекта \"TWeBotWorld\""), Info("Объект \"TWeBotWorld\" инициализирован"),
        Info("Инициализация управления роботом"),     Info("Вызываем функцию robot_live <TWeBotRobot.Live>")};
    if (!liveError.empty())
        lines.push_back(Error("Ошибка выхова процедуры robot_live " + liveError + " <TWeBotRobot.Live>."));
    return lines;
}

// The library's lines of FreeProgramWebots: its own Finalize, then the one inside Release.
inline std::vector<FileLine> FinishLines(long long handle) {
    std::vector<FileLine> lines;
    if (handle)
        lines = {Info("Финализация библиотеки Handle=" + std::to_string(handle)), Info("Финализировано")};
    else
        lines = {Info("Финализация библиотеки Handle=0"), Info("Уже финализировано")};
    lines.push_back(Info("Финализация библиотеки Handle=0"));
    lines.push_back(Info("Уже финализировано"));
    return lines;
}

inline std::vector<FileLine> operator+(std::vector<FileLine> a, const std::vector<FileLine>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The program's log-service document, or none.
inline TLogSystem* LogSystemOf(TQMProgramWebots* program) {
    auto hub = program->Hub();
    for (size_t i = 0; hub && i < hub->DocumentCount(); ++i)
        if (auto* doc = dynamic_cast<TLogSystem*>(hub->Document(i))) return doc;
    return nullptr;
}

// Whether the program's log-service document has registered with the service. The program's
// start does not wait for that, so a test that does something to the service first waits here.
inline bool RegisteredWithTheService(TQMProgramWebots* program) {
    TLogSystem* doc = LogSystemOf(program);
    return doc && doc->Client() && doc->Client()->HasWork();
}

// How many run-callback lines there are among a log file's lines.
inline size_t CountRuns(const std::vector<FileLine>& lines) {
    size_t n = 0;
    for (const FileLine& l : lines) n += l.text.rfind("run ms=", 0) == 0;
    return n;
}

// The "ToLog" line the log service writes for a line of the program's log file.
inline std::string ServiceLine(const FileLine& l) {
    int group = -1;
    for (int g = 0; g < LogGroupCount; ++g)
        if (l.group == LogGroupCodes[g]) group = g;
    return "ToLog\tZE_Dadadi\t" + std::to_string(l.type) + "\t" + std::to_string(group) + "\t" + l.text;
}


// A folder that stands for the executable's, so the program's log ("ZE_Dadadi.log") lands in it,
// and the controller's environment of the test. The singleton is freed at the end in any case.
class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SetCommandLineArgs({});
        platform::SetExePathForTesting(dir / "ZE_Dadadi");
    }
    void TearDown() override {
        FreeProgramWebots();
        platform::SetExePathForTesting("");
        platform::SetCommandLineArgs({});
    }

    // The controller library the program loads next.
    void UseController(const std::string& path) { env.Set("ZE_DADADI_CONTROLLER", path); }
    // How the simulated library steps: step length, number of steps (0: until unloaded), pacing.
    void Steps(int stepMs, long steps, bool realtime) {
        env.Set("ZE_CONTROLLER_STEP_MS", std::to_string(stepMs));
        env.Set("ZE_CONTROLLER_STEPS", std::to_string(steps));
        env.Set("ZE_CONTROLLER_REALTIME", realtime ? "1" : "0");
    }
    std::string LogPath() const { return dir / "ZE_Dadadi.log"; }
    std::vector<FileLine> Log() const { return ReadLogLines(LogPath()); }

    testsupport::TempDir dir{"ze_program_"};
    webotstest::ControllerEnv env;
};

}  // namespace programtest
