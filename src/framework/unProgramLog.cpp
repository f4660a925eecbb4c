// The program object with the log hub.
#include "framework/unProgramLog.h"

#include "platform/codepage.h"
#include "platform/paths.h"

namespace {

constexpr std::u16string_view kLogFileElsewhere =
    u"Файл журнала — \"%s\": в папку программы записывать нельзя.";

// The text log the hub writes, when it lies elsewhere than beside the executable; else none.
const TLogFileText* LogFileElsewhere(const TLogDocuments& hub) {
    for (size_t i = 0; i < hub.DocumentCount(); ++i)
        if (const auto* file = dynamic_cast<const TLogFileText*>(hub.Document(i)))
            return platform::ExtractFilePath(file->Path()) == platform::ExeDir() ? nullptr : file;
    return nullptr;
}

}  // namespace

TProgramLog::TProgramLog() {
    // The hub's guard is used for the first time here, by the one thread that makes the object: the
    // MinGW threads library sets up such a lock on its first use, which is not safe from two
    // threads at once.
    std::unique_lock<std::shared_mutex> first(hubGuard_);
}

TProgramLog::~TProgramLog() = default;

TProgramLog::HubRef TProgramLog::Hub() {
    if (hubClosing_.load(std::memory_order_acquire)) return {};
    std::shared_lock<std::shared_mutex> lock(hubGuard_);
    if (!hub_) return {};
    TLogDocuments* hub = hub_.get();
    return HubRef(std::move(lock), hub);
}

int32_t TProgramLog::DoAddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                                const TArgs& args) {
    if (HubRef hub = Hub()) return hub->AddToLogW(group, type, format, args);
    return TProgram::DoAddToLog(group, type, format, args);
}

WordBool TProgramLog::DoCommand(const std::u16string& command) { return TProgram::DoCommand(command); }

WordBool TProgramLog::PreInit() {
    WordBool result = TProgram::PreInit();
    auto hub = std::make_unique<TLogDocuments>(nullptr, LogTypeSet, LogFilePath, LogID, platform::ToAnsi(ProgramName));
    hub->SetOnCommand([this](const std::u16string& command) { return DoCommand(command); });
    TLogDocuments* published = hub.get();
    std::unique_ptr<TLogDocuments> previous;
    {
        std::unique_lock<std::shared_mutex> lock(hubGuard_);
        previous = std::move(hub_);
        hub_ = std::move(hub);
    }
    // Init and Done run on the owner's thread, so the hub cannot go away under this call; no
    // guard is held while the window shows itself.
    //
    // A user looks for the log beside the program; when it had to go elsewhere (an installed
    // program), its first line says where.
    if (LogFilePath.empty())
        if (const TLogFileText* file = LogFileElsewhere(*published))
            published->AddToLogW(lgSystem, ltInformation, std::u16string(kLogFileElsewhere), LogArgs(file->FileName()));
    if (Debug) published->Show();
    return result;
}

WordBool TProgramLog::DoDone(WordBool flag) {
    std::unique_ptr<TLogDocuments> hub;
    hubClosing_.store(true, std::memory_order_release);
    {
        std::unique_lock<std::shared_mutex> lock(hubGuard_);
        hub = std::move(hub_);
    }
    hubClosing_.store(false, std::memory_order_release);
    // No log call holds the hub any more and none can reach it: close it with no guard held, so
    // a document that logs while it closes finds no hub instead of waiting for itself.
    if (hub) {
        hub->Close();
        hub->Dispose();
    }
    return TProgram::DoDone(flag);
}
