// The text log file (TLogFileText, WriteLogLine, CopyFileContents), the log-service document
// (TLogSystem) and the hub of log documents (TLogDocuments) with the hook for the window document.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "logging/unClient_LogSystem.h"
#include "logging/unLogGlobals.h"
#include "platform/clock.h"
#include "platform/files.h"

class TNordXmlNode1;

// A log file larger than this many bytes is moved to its ".old" file before the next line.
constexpr int64_t LogFileRotateSize = 500000;

// The folder of the text log when the program names none, with trailing separator: the
// executable's own while it can be written to (a build tree, a copy the user keeps), else the
// program's folder LogStateFolderName in the user's state folder ($XDG_STATE_HOME, by default
// ~/.local/state/), so that an installed program writes nothing into the folder it is installed
// in; the folder of an installed executable (one with platform::InstalledPartsDir() beside it)
// counts as not writable for anyone (root too).
// The hub's file name, WriteLogLine's names without a folder and what start-up tells the user
// all come from here. Nothing is created.
std::string DefaultLogFolder();
// The same decision for a given executable folder, test of writability and installed folder.
std::string DefaultLogFolder(const std::string& exeDir, const std::function<bool(const std::string&)>& writable,
                             const std::string& installedBinDir = {});
extern const char* const LogStateFolderName;
// The program's folder LogStateFolderName in the user's state folder, with trailing separator;
// empty when the user has none. Nothing is created.
std::string StateLogFolder();

// Writes one time-stamped line to a log file, rotating it first when it has grown too large.
// Empty names default to the executable's name with ".log" (and that name with ".old"); names
// without a folder lie in DefaultLogFolder() (the executable's folder where it can be written);
// a non-empty folder becomes the process's
// current folder first. Any thread may call it: lines from all callers are serialised whole.
// False when the line could not be written.
bool WriteLogLine(TLogTypeMessage type, const std::string& message, const std::string& fileName,
                  const std::string& oldFileName, const std::string& folder);

// The line WriteLogLine writes for `message` at `time`, without its line end: stamp, type column
// and message. For those who show or copy log lines in the file's form (the log window).
std::string LogFileLineText(TLogTypeMessage type, const std::string& message, const platform::LocalDateTime& time);

// Creates or replaces `destination` with a copy of `source`; reports nothing.
void CopyFileContents(const std::string& source, const std::string& destination);

// What a log file document writes, as group lgSystem and type ltWarning, as the first line of the
// file in StateLogFolder() that it moved to; the arguments are that file's name and the name it
// refused.
extern const char16_t* const LogFileRefusedMessage;

// The document that appends every message as one line of a text file.
//
// A file at its name that may be someone else's passed off as the log (a symbolic link there,
// or, in a folder others can write to, a file with a second name or another owner: see
// platform::AppendOpen::Refused) is never written into. The document then writes the file of the
// same name in StateLogFolder() instead, from that line to its end, and says so there once
// (LogFileRefusedMessage).
class TLogFileText : public TLogDocument {
public:
    // Creates the folder of the file (and any missing parents).
    explicit TLogFileText(const std::u16string& fileName);
    // The same for a name as the file system spells it (8-bit), used as it is; FFileName then
    // holds its text in the code page, for showing only.
    explicit TLogFileText(const std::string& fileName);

    // Closes the file.
    ~TLogFileText() override;

    const std::u16string& FileName() const { return FFileName; }
    // The full name lines are written to, as the file system spells it: the name it was given,
    // made full, until the document moved to the state folder.
    std::string Path() const;

    // Writes the line; the result is whether it was written.
    bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) override;
    // 1 when the line was written, -1 when it was not.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                      const TArgs& args) override;
    // Both close the file; a line after them opens it again.
    bool Close() override;
    void Dispose() override;

protected:
    const std::u16string FFileName;

private:
    TLogFileText(std::u16string shownName, std::string fileName);
    void CloseFile();
    // After a refused line, under the line lock: the names become those in StateLogFolder(), where
    // the notice is written first. False when there is nowhere to go (no state folder, the file
    // lies there already, or the document moved once already); the names then stay.
    bool MoveToStateFolder();
    // AddToLog's line, with the line lock held.
    bool AddLine(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args);

    // The full names WriteLogLine makes of the file's name and that name + ".old", made once, and
    // changed only by MoveToStateFolder, under the line lock.
    std::string fileName_;
    std::string oldFileName_;
    bool movedToStateFolder_ = false;
    // Open from the first line on, so that a line costs one look at the name and one write. The
    // process's line lock guards it and the buffers a line is built in.
    platform::AppendFile file_;
    std::string line_;
    std::string formatted_;
    // The last wide format and its 8-bit form: a program logs the same few formats over and over,
    // and a line then costs no conversion. Under the line lock.
    std::u16string wideFormat_;
    std::string ansiFormat_;
};

// The document that passes every message on to the work role of the module system's log service.
// Sending never waits for the service, and every failure is silent; any thread may log through it.
class TLogSystem : public TLogDocument {
public:
    // Connects the work role as `clientName` with `clientNumber`, here or, with
    // TLogSystemConnect::Meanwhile, on the client's own thread while the messages sent meanwhile
    // are kept for it (TClient_LogSystem). Without a log service the document exists all the same
    // and takes nothing.
    TLogSystem(int32_t clientNumber, const std::string& clientName, TLogSystemConnect connect = TLogSystemConnect::Now);
    // Frees the client, which lets go of the service's role objects.
    ~TLogSystem() override;

    // The client's SendToLog; false without a client or when sending fails.
    bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) override;
    // The same for a wide format: 1 when the message was sent, -1 when not.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                      const TArgs& args) override;
    // Sends the node's text as a message of group lgGeneral with no arguments; makes no node.
    // Parent and node numbers are not sent.
    TLogNode* NewNode(TLogTypeMessage type, const std::u16string& text, int32_t parentID, int32_t id) override;

    // The client; its Has* questions wait for a connection still being made.
    TClient_LogSystem* Client() const { return FClient.get(); }
    // The client's count of messages dropped while the service did not take them, to be said
    // elsewhere (TClient_LogSystem::TakeDropped); 0 without a client.
    uint64_t TakeDropped(bool atEnd);

protected:
    std::unique_ptr<TClient_LogSystem> FClient;
};

// What the hub says in its other documents when the log service had messages dropped; %d is
// their number.
extern const char16_t* const LogSystemDroppedMessage;

// Makes the log window document. The windowing layer installs it at start; without one the hub
// has no window document.
using TLogWindowFactory = std::function<std::unique_ptr<TLogDocument>()>;
void SetLogWindowFactory(TLogWindowFactory factory);

// Makes the hub's log-service document: a TLogSystem for that client, which connects meanwhile, so
// that no start waits for the bus or the service's answer.
std::unique_ptr<TLogDocument> CreateLogSystemDocument(int32_t clientNumber, const std::string& clientName);

// The hub: creates the documents its set selects (window, file, log service, program, in this
// order) and passes every log call, node, command event and show request on to all of them.
// It owns its documents and frees them in Dispose. The document list is fixed once the
// constructor returns, so log calls may come from any thread until Dispose, which its owner
// must not run while others still use the hub. Messages a log-service document had to drop are
// said once in the other documents (LogSystemDroppedMessage): with the first log call after the
// service has caught up again, or else in Dispose, before any document goes.
class TLogDocuments : public TLogDocumentA {
public:
    // The configuration node is not read. A non-empty log folder is put in front of the file
    // name as it is, so it should end with a separator.
    TLogDocuments(TNordXmlNode1* config, TLogTypeSet documents, const std::u16string& logFolder,
                  int32_t clientNumber, const std::string& clientName);
    ~TLogDocuments() override;

    size_t DocumentCount() const { return FDocuments.size(); }
    TLogDocument* Document(size_t index) const { return FDocuments.at(index).get(); }

    // Appends a document; returns its index.
    int32_t AddDocument(std::unique_ptr<TLogDocument> document);

    // True when AddToLogW returns 0 or more.
    bool AddToLog(TLogGroupMessage group, TLogTypeMessage type, const std::string& format, const TArgs& args) override;
    // Says what log-service documents dropped, then disposes of and frees every document (all of
    // them, even when one raises; the first error then propagates). The hub itself is freed by its
    // owner right after.
    void Dispose() override;
    // Every document in order; the result of the last one that took the message, or -1.
    int32_t AddToLogW(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                      const TArgs& args) override;
    void SetOnCommand(const TNordMessage& event) override;
    // Every document saves; the result is the hub's own.
    bool SaveSettings() override;
    // The hub's own node, then one in every document numbered like it.
    TLogNode* NewNode(TLogTypeMessage type, const std::u16string& text, int32_t parentID, int32_t id) override;
    void Show() override;

    // The log file name for a log folder: the executable's name cut before its last ".", then
    // ".log", behind the folder or else DefaultLogFolder().
    static std::string LogFileName(const std::u16string& logFolder);

protected:
    std::vector<std::unique_ptr<TLogDocument>> FDocuments;

private:
    // Passes each log-service document's count of dropped messages to the other documents.
    // Whatever a document raises here stays here: the message was logged already.
    void SayDropped(bool atEnd);

    // The log-service documents among FDocuments.
    std::vector<TLogSystem*> logSystems_;
};
