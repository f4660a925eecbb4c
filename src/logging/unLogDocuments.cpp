// The text log file, the log-service document and the hub of log documents.
#include "logging/unLogDocuments.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <utility>

#include "logging/unClient_LogSystem.h"
#include "logging/unLogProgram.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/hook.h"
#include "platform/paths.h"
#include "base/unStartup.h"

namespace {

// One lock for every log file of the process: a line is stamped, the file rotated when needed and
// the line appended as one step, so lines of different threads (or of two hubs writing the same
// file) never interleave, and none goes to a file that is being moved aside. Other processes are
// kept apart by the rotation itself (AppendLine).
std::mutex g_lineLock;

// "yyyy.mm.dd hh:nn:ss:zzz": date, blank and time with milliseconds.
constexpr size_t kStampSize = 23;
constexpr size_t kRuleLength = 61;

const char* TypeColumn(TLogTypeMessage type) {
    switch (type) {
        case ltNone: return " ";
        case ltError: return " ERROR   ";
        case ltWarning: return " WARNING ";
        case ltInformation: return " INFO    ";
    }
    return " UNCNOWN ";
}

void PutDigits(char* p, int value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

void PutStamp(char* p, const platform::LocalDateTime& t) {
    PutDigits(p, t.year, 4);
    p[4] = '.';
    PutDigits(p + 5, t.month, 2);
    p[7] = '.';
    PutDigits(p + 8, t.day, 2);
    p[10] = ' ';
    PutDigits(p + 11, t.hour, 2);
    p[13] = ':';
    PutDigits(p + 14, t.minute, 2);
    p[16] = ':';
    PutDigits(p + 17, t.second, 2);
    p[19] = ':';
    PutDigits(p + 20, t.millisecond, 3);
}

// The executable's file name cut before its last "." (when it has one), then ".log".
std::string DefaultLogName() {
    std::string name = platform::ExeName();
    auto dot = name.rfind('.');
    if (dot != std::string::npos) name.erase(dot);
    return name + ".log";
}

bool HasFolder(const std::string& name) { return name.find(platform::PathDelim) != std::string::npos; }

// The full log and old names for the names a caller gave, either of them possibly empty. Names
// without a folder part lie in the default log folder.
void ResolveLogNames(std::string& logName, std::string& oldName) {
    if (logName.empty()) logName = DefaultLogName();
    if (oldName.empty()) oldName = logName + ".old";
    if (HasFolder(logName) && HasFolder(oldName)) return;
    const std::string folder = DefaultLogFolder();
    if (!HasFolder(logName)) logName.insert(0, folder);
    if (!HasFolder(oldName)) oldName.insert(0, folder);
}

// Appends one line to the log `file` keeps open for `logName`, opening it first when needed.
//
// The name is looked at before every line, in one call: another program may have moved, deleted,
// cut or replaced the file since the last line, or made it read-only, and the line then goes to
// whatever the name leads to now, as if the file were opened afresh for every line.
//
// Rotation: a log larger than LogFileRotateSize bytes is renamed to its old name in one step,
// which replaces the previous old file (one generation only), and the line then starts a fresh
// log. Other processes may write the same log and find it too large at the same moment: the
// rename happens only while the name still leads to the log found too large, under a lock on it,
// so exactly one of them moves it and the fresh log that one begins is never moved onto the old
// file. When no rename happens (another process moved it, the old name is a folder, the folder is
// read-only, ...) the line goes to whatever log the name leads to: a log too large is better than
// a lost line.
//
// Refused: the name leads to what may be someone else's file passed off as the log (a symbolic
// link, or in a folder others can write to a file with a second name or another owner, see
// platform::AppendOpen), which is never written into; the line is not written.
enum class LineResult { Written, Failed, Refused };

LineResult AppendLine(platform::AppendFile& file, const std::string& logName, const std::string& oldName,
                      std::string_view line) {
    // Opens the name again; when that fails, `failure` says how the line ends.
    LineResult failure = LineResult::Failed;
    auto reopened = [&] {
        const platform::AppendOpen opened = platform::OpenForAppending(logName, file);
        if (opened == platform::AppendOpen::Refused) failure = LineResult::Refused;
        return opened == platform::AppendOpen::Opened;
    };
    if (file.IsOpen() && !platform::PathNamesFile(logName, file)) platform::CloseAppended(file);
    if (!file.IsOpen() && !reopened()) return failure;
    if (file.size > LogFileRotateSize) {
        platform::RenameIfLarger(logName, LogFileRotateSize, oldName);
        if (!platform::PathNamesFile(logName, file) && !reopened()) return failure;
    }
    if (platform::AppendWhole(file, line)) return LineResult::Written;
    // Opened afresh for the next line, whatever went wrong with this one.
    platform::CloseAppended(file);
    return LineResult::Failed;
}

// Begins a line: room for the stamp, then the type column.
void StartLine(std::string& line, TLogTypeMessage type) {
    line.assign(kStampSize, ' ');
    line.append(TypeColumn(type));
}

// A lone "=" or "-" stands for a rule of that character.
void AppendMessage(std::string& line, const std::string& message) {
    if (message == "=" || message == "-")
        line.append(kRuleLength, message[0]);
    else
        line.append(message);
}

// Line buffers are plain locals, never thread_local strings: the first use of a thread_local
// with a destructor on a thread registers it with the dynamic loader, under the loader's lock.
// The controller library's thread logs while the main thread may be unloading that library
// (holding the loader's lock and waiting for the thread), and that would deadlock.
constexpr size_t kLineReserve = 256;

// Ends and stamps the line begun by StartLine. The caller holds the line lock: the stamp is taken
// under it, so that the file's lines stay in time order.
void StampLine(std::string& line) {
    line.append("\r\n");
    // The stamp up to its seconds is the same for every line of a second: kept under the line
    // lock, so a line writes only its milliseconds.
    static platform::LocalDateTime lastSecond{};
    static char lastText[kStampSize];
    platform::LocalDateTime now = platform::NowLocal();
    const int millisecond = now.millisecond;
    now.millisecond = 0;
    if (now.second != lastSecond.second || now.minute != lastSecond.minute || now.hour != lastSecond.hour ||
        now.day != lastSecond.day || now.month != lastSecond.month || now.year != lastSecond.year) {
        PutStamp(lastText, now);
        lastSecond = now;
    }
    std::memcpy(line.data(), lastText, kStampSize);
    PutDigits(line.data() + 20, millisecond, 3);
}

// The same under the lock for a file that is not kept open: opened for this line and closed again.
bool FinishLine(std::string& line, const std::string& logName, const std::string& oldName,
                const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_lineLock);
    if (!folder.empty() && !platform::SetCurrentDir(folder)) return false;
    platform::AppendFile file;
    StampLine(line);
    const bool written = AppendLine(file, logName, oldName, line) == LineResult::Written;
    platform::CloseAppended(file);
    return written;
}

// A document's line buffers are kept for its next line, but not after a line this long.
constexpr size_t kKeptBuffer = 64 * 1024;

void TrimBuffer(std::string& buffer) {
    if (buffer.capacity() > kKeptBuffer) std::string().swap(buffer);
}

platform::Hook<TLogWindowFactory::result_type()>& WindowFactory() {
    static platform::Hook<TLogWindowFactory::result_type()> hook;
    return hook;
}

}  // namespace

const char* const LogStateFolderName = "ZE_Dadadi";

std::string StateLogFolder() {
    const std::string state = platform::UserStateDir();
    return state.empty() ? state : state + LogStateFolderName + platform::PathDelim;
}

std::string DefaultLogFolder(const std::string& exeDir, const std::function<bool(const std::string&)>& writable,
                             const std::string& installedBinDir) {
    // The folder the program is installed to is never written into, whoever runs it.
    if (exeDir != installedBinDir && writable && writable(exeDir)) return exeDir;
    const std::string state = StateLogFolder();
    // With no home folder there is no better place; the lines are lost there as they would be
    // anywhere else.
    return state.empty() ? exeDir : state;
}

std::string DefaultLogFolder() {
    // An executable whose install's parts are in their folder of their own is an installed one,
    // under whatever prefix it was installed to. (On Windows the parts lie beside the executable,
    // which tells nothing.)
    const std::string exeDir = platform::ExeDir();
    const std::string parts = platform::InstalledPartsDir();
    const bool installed = !parts.empty() && parts != exeDir && platform::DirectoryExists(parts);
    return DefaultLogFolder(exeDir, platform::FolderWritable, installed ? exeDir : std::string());
}

bool WriteLogLine(TLogTypeMessage type, const std::string& message, const std::string& fileName,
                  const std::string& oldFileName, const std::string& folder) {
    try {
        std::string logName = fileName, oldName = oldFileName;
        ResolveLogNames(logName, oldName);
        std::string line;
        line.reserve(kLineReserve + message.size());
        StartLine(line, type);
        AppendMessage(line, message);
        return FinishLine(line, logName, oldName, folder);
    } catch (...) {
        return false;
    }
}

std::string LogFileLineText(TLogTypeMessage type, const std::string& message, const platform::LocalDateTime& time) {
    std::string line;
    line.reserve(kLineReserve + message.size());
    StartLine(line, type);
    AppendMessage(line, message);
    PutStamp(line.data(), time);
    return line;
}

void CopyFileContents(const std::string& source, const std::string& destination) {
    try {
        platform::CopyFileBytes(source, destination);
    } catch (...) {
    }
}

// ---- TLogFileText ----

TLogFileText::TLogFileText(const std::u16string& fileName) : TLogFileText(fileName, platform::ToAnsi(fileName)) {}

TLogFileText::TLogFileText(const std::string& fileName) : TLogFileText(platform::FromAnsi(fileName), fileName) {}

TLogFileText::TLogFileText(std::u16string shownName, std::string fileName)
    : TLogDocument(lFile, std::u16string(), nullptr),
      FFileName(std::move(shownName)),
      fileName_(std::move(fileName)),
      oldFileName_(fileName_ + ".old") {
    // Resolved first: a bare name lies in the default log folder, which may not exist yet.
    ResolveLogNames(fileName_, oldFileName_);
    ForceDirectories(platform::ExtractFilePath(fileName_));
}

bool TLogFileText::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                            const TArgs& args) {
    // The line WriteLogLine would write for "<code>: <message>", built in place: the names are
    // full already and the message is never a lone "=" or "-" once the code is in front of it.
    // Built under the line lock, in the document's own buffers, so that a line costs no
    // allocation once they have grown to the longest line.
    try {
        std::lock_guard<std::mutex> lock(g_lineLock);
        return AddLine(group, type, format, args);
    } catch (...) {
        return false;
    }
}

bool TLogFileText::AddLine(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                           const TArgs& args) {
    StartLine(line_, type);
    const char* code = GroupCode(group);
    if (code) line_.append(code);
    line_.append(": ");
    if (FormatLogText(format, args, formatted_))
        line_.append(formatted_);
    else
        line_.append(format);
    StampLine(line_);
    LineResult result = AppendLine(file_, fileName_, oldFileName_, line_);
    if (result == LineResult::Refused && MoveToStateFolder())
        result = AppendLine(file_, fileName_, oldFileName_, line_);
    TrimBuffer(line_);
    TrimBuffer(formatted_);
    return result == LineResult::Written;
}

const char16_t* const LogFileRefusedMessage =
    u"Файл журнала — \"%s\": в \"%s\" запись не ведётся, это может быть чужой файл: символическая ссылка "
    u"либо файл со вторым именем или другого пользователя в папке, куда могут писать другие.";

bool TLogFileText::MoveToStateFolder() {
    // Once only: from here on the document writes there, and a file refused there too is lost as
    // any other file that cannot be written.
    const std::string folder = StateLogFolder();
    if (movedToStateFolder_ || folder.empty() || platform::ExtractFilePath(fileName_) == folder) return false;
    movedToStateFolder_ = true;
    const std::string refused = fileName_;
    fileName_ = folder + platform::ExtractFileName(refused);
    oldFileName_ = fileName_ + ".old";
    ForceDirectories(folder);
    // Said once, as the first line written there, so that whoever reads this log learns why it is
    // here and whoever finds the other name empty can look here.
    std::string notice;
    StartLine(notice, ltWarning);
    notice.append(GroupCode(lgSystem));
    notice.append(": ");
    const std::string message = platform::ToAnsi(LogFileRefusedMessage);
    if (FormatLogText(message, LogArgs(fileName_, refused), formatted_))
        notice.append(formatted_);
    else
        notice.append(message);
    StampLine(notice);
    AppendLine(file_, fileName_, oldFileName_, notice);
    return true;
}

std::string TLogFileText::Path() const {
    std::lock_guard<std::mutex> lock(g_lineLock);
    return fileName_;
}

void TLogFileText::CloseFile() {
    std::lock_guard<std::mutex> lock(g_lineLock);
    platform::CloseAppended(file_);
}

bool TLogFileText::Close() {
    CloseFile();
    return TLogDocument::Close();
}

void TLogFileText::Dispose() {
    CloseFile();
    TLogDocument::Dispose();
}

TLogFileText::~TLogFileText() { platform::CloseAppended(file_); }

int32_t TLogFileText::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                const TArgs& args) {
    try {
        std::lock_guard<std::mutex> lock(g_lineLock);
        if (format != wideFormat_) {
            // Only plain ASCII is kept: it reads the same in every 8-bit code page, also after the
            // process's page changed.
            const bool ascii = std::all_of(format.begin(), format.end(), [](char16_t c) { return c < 0x80; });
            if (!ascii || format.size() > kKeptBuffer)
                return AddLine(group, type, platform::ToAnsi(format), args) ? 1 : -1;
            wideFormat_.clear();  // forgotten first: nothing stale stays should the copy throw
            ansiFormat_.assign(format.begin(), format.end());
            wideFormat_ = format;
        }
        return AddLine(group, type, ansiFormat_, args) ? 1 : -1;
    } catch (...) {
        return -1;
    }
}

// ---- TLogSystem ----

const char16_t* const LogSystemDroppedMessage = u"Служба журнала не отвечала, не передано сообщений: %d";

TLogSystem::TLogSystem(int32_t clientNumber, const std::string& clientName, TLogSystemConnect connect)
    : TLogDocument(lLogSystem, std::u16string(), nullptr) {
    try {
        FClient = std::make_unique<TClient_LogSystem>(ClientTypeBit(cltWork), clientNumber, clientName, connect);
    } catch (...) {
        FClient.reset();
    }
}

TLogSystem::~TLogSystem() = default;

bool TLogSystem::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                          const TArgs& args) {
    if (!FClient) return false;
    try {
        return FClient->SendToLog(group, type, format, args);
    } catch (...) {
        return false;
    }
}

int32_t TLogSystem::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                              const TArgs& args) {
    // Every message of the program passes here; without a work role it costs no conversion.
    if (!FClient || !FClient->MayTakeMessages()) return -1;
    try {
        return AddToLog(group, type, platform::ToAnsi(format), args) ? 1 : -1;
    } catch (...) {
        return -1;
    }
}

uint64_t TLogSystem::TakeDropped(bool atEnd) { return FClient ? FClient->TakeDropped(atEnd) : 0; }

TLogNode* TLogSystem::NewNode(TLogTypeMessage type, const std::u16string& text, int32_t, int32_t) {
    try {
        AddToLog(lgGeneral, type, platform::ToAnsi(text), {});
    } catch (...) {
    }
    return nullptr;
}

std::unique_ptr<TLogDocument> CreateLogSystemDocument(int32_t clientNumber, const std::string& clientName) {
    return std::make_unique<TLogSystem>(clientNumber, clientName, TLogSystemConnect::Meanwhile);
}

// ---- hooks ----

void SetLogWindowFactory(TLogWindowFactory factory) { WindowFactory().Set(std::move(factory)); }

namespace {
std::unique_ptr<TLogDocument> CreateLogWindowDocument() {
    TLogWindowFactory factory = WindowFactory().Get();
    return factory ? factory() : nullptr;
}
}  // namespace

// ---- TLogDocuments ----

TLogDocuments::TLogDocuments(TNordXmlNode1* /*config*/, TLogTypeSet documents, const std::u16string& logFolder,
                             int32_t clientNumber, const std::string& clientName)
    : TLogDocumentA(lDocuments, std::u16string(), nullptr) {
    // Each step stands alone: a document that cannot be made is left out without a word.
    if (InLogTypeSet(documents, lWindow)) {
        try {
            if (std::unique_ptr<TLogDocument> window = CreateLogWindowDocument()) {
                try {
                    window->LoadSettings();
                } catch (...) {
                }
                window->Open();
                AddDocument(std::move(window));
            }
        } catch (...) {
        }
    }
    if (InLogTypeSet(documents, lFile)) {
        try {
            // The name as the file system spells it: the executable's folder need not be text of
            // the code page, and a round trip through wide text would change what it cannot read.
            auto file = std::make_unique<TLogFileText>(LogFileName(logFolder));
            file->LoadSettings();
            file->Open();
            AddDocument(std::move(file));
        } catch (...) {
        }
    }
    if (InLogTypeSet(documents, lLogSystem)) {
        try {
            if (std::unique_ptr<TLogDocument> logSystem = CreateLogSystemDocument(clientNumber, clientName))
                AddDocument(std::move(logSystem));
        } catch (...) {
        }
    }
    if (InLogTypeSet(documents, lProgram)) {
        try {
            AddDocument(std::make_unique<TLogProgram>());
        } catch (...) {
        }
    }
}

TLogDocuments::~TLogDocuments() = default;

std::string TLogDocuments::LogFileName(const std::u16string& logFolder) {
    std::string folder = platform::ToAnsi(logFolder);
    return (folder.empty() ? DefaultLogFolder() : folder) + DefaultLogName();
}

int32_t TLogDocuments::AddDocument(std::unique_ptr<TLogDocument> document) {
    if (auto* logSystem = dynamic_cast<TLogSystem*>(document.get())) logSystems_.push_back(logSystem);
    FDocuments.push_back(std::move(document));
    return static_cast<int32_t>(FDocuments.size()) - 1;
}

bool TLogDocuments::AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format,
                             const TArgs& args) {
    return AddToLogW(group, type, platform::FromAnsi(format), args) >= 0;
}

void TLogDocuments::Dispose() {
    // While every document is still there: the window goes first.
    SayDropped(true);
    logSystems_.clear();
    std::vector<std::unique_ptr<TLogDocument>> documents = std::move(FDocuments);
    FDocuments.clear();
    std::exception_ptr firstError;
    for (auto& document : documents) {
        try {
            document->Dispose();
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
        document.reset();
    }
    TLogDocumentA::Dispose();
    if (firstError) std::rethrow_exception(firstError);
}

int32_t TLogDocuments::AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                 const TArgs& args) {
    int32_t result = TLogDocumentA::AddToLogW(group, type, format, args);
    for (const auto& document : FDocuments) {
        int32_t rc = document->AddToLogW(group, type, format, args);
        if (rc >= 0) result = rc;
    }
    if (!logSystems_.empty()) SayDropped(false);
    return result;
}

void TLogDocuments::SayDropped(bool atEnd) {
    for (TLogSystem* logSystem : logSystems_) {
        uint64_t dropped = 0;
        try {
            dropped = logSystem->TakeDropped(atEnd);
        } catch (...) {
        }
        if (!dropped) continue;
        for (const auto& document : FDocuments) {
            if (document.get() == logSystem) continue;
            try {
                document->AddToLogW(lgSystem, ltWarning, LogSystemDroppedMessage,
                                    LogArgs(static_cast<int64_t>(dropped)));
            } catch (...) {
            }
        }
    }
}

void TLogDocuments::SetOnCommand(const TNordMessage& event) {
    TLogDocumentA::SetOnCommand(event);
    for (const auto& document : FDocuments) document->SetOnCommand(event);
}

bool TLogDocuments::SaveSettings() {
    bool result = TLogDocumentA::SaveSettings();
    for (const auto& document : FDocuments) document->SaveSettings();
    return result;
}

TLogNode* TLogDocuments::NewNode(TLogTypeMessage type, const std::u16string& text, int32_t parentID, int32_t id) {
    TLogNode* node = TLogDocumentA::NewNode(type, text, parentID, id);
    for (const auto& document : FDocuments) document->NewNode(type, text, parentID, node->FID);
    return node;
}

void TLogDocuments::Show() {
    for (const auto& document : FDocuments) document->Show();
}
