// The dynamic library loader.
#include "webots/unLibrary.h"

#include <utility>

#include "platform/codepage.h"
#include "base/unResources.h"

namespace {

// Takes one dynamic library through load, lookup and unload, logging the steps through the owner's
// callback. FHandle carries the state: InvalidLibrary means nothing is loaded, and only then can
// the name change. The order is a name, Initialize, GetProc, Finalize, after which the object can
// be named and loaded again. FPath is what gets opened, while FFileName is what the log lines
// show.
constexpr std::u16string_view kInitializeWord = u"Initialize";
constexpr std::u16string_view kProcFound = u"Адрес процедуры \"%s\" из модуля \"%s\" получен";
constexpr std::u16string_view kProcMissing = u"Адрес процедуры \"%s\" не получен. Модуль \"%s\"";

std::u16string Res(int id) { return std::u16string(LoadResString(id)); }

// Handles are addresses here: logged as 64-bit numbers so none is truncated.
int64_t HandleArg(platform::LibraryHandle h) { return static_cast<int64_t>(h); }

}  // namespace

TNordLibrary::TNordLibrary(TAddToLogWide onAddToLog) : OnAddToLog(std::move(onAddToLog)) {}

std::u16string_view TNordLibrary::ClassName() const { return u"TNordLibrary"; }

void TNordLibrary::SetFileName(const std::u16string& fileName) {
    // Renaming under a loaded library would make later log lines name a module other than the one
    // FHandle belongs to.
    if (FHandle != platform::InvalidLibrary) return;
    FPath = platform::ToAnsi(fileName);
    FFileName = fileName;
}

void TNordLibrary::SetFilePath(const std::string& path) {
    if (FHandle != platform::InvalidLibrary) return;
    FFileName = platform::FromAnsi(path);
    FPath = path;
}

int32_t TNordLibrary::Log(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format,
                          const TArgs& args) {
    if (!OnAddToLog) return -1;
    // A throwing callback must not cut a load or unload short: Initialize, for one, logs again
    // after FHandle is already set.
    try {
        return OnAddToLog(group, type, format, args);
    } catch (...) {
        return -1;
    }
}

WordBool TNordLibrary::Initialize() {
    const std::u16string cls(ClassName());
    Log(lgGeneral, ltInformation, Res(resLibraryInitializing), LogArgs(FFileName, cls, kInitializeWord));
    // Keeps the present handle. Opening again would overwrite FHandle, and Finalize closes just
    // one.
    if (FHandle != platform::InvalidLibrary) {
        Log(lgGeneral, ltInformation, Res(resAlreadyInitialized), LogArgs(cls, kInitializeWord));
        return WordTrue;
    }
    // Without a name the call fails with no error line, and loadError_ keeps its earlier value.
    if (FFileName.empty()) return WordFalse;
    int error = 0;
    std::string reason;
    platform::LibraryHandle h = platform::OpenLibrary(FPath, error, &reason);
    if (h == platform::InvalidLibrary) {
        // Stored before the error line is logged, so a callback that asks for LoadError already
        // sees this failure.
        loadError_ = error;
        loadErrorText_ = std::move(reason);
        Log(lgGeneral, ltError, Res(resInitError), LogArgs(HandleArg(h), error, cls, kInitializeWord));
        FHandle = platform::InvalidLibrary;
        return WordFalse;
    }
    loadError_ = 0;
    loadErrorText_.clear();
    FHandle = h;
    Log(lgGeneral, ltInformation, Res(resInitialized), LogArgs(cls, kInitializeWord));
    return WordTrue;
}

void* TNordLibrary::GetProc(const std::u16string& name) {
    void* address = platform::FindSymbol(FHandle, platform::ToAnsi(name));
    if (address)
        Log(lgGeneral, ltInformation, std::u16string(kProcFound), LogArgs(name, FFileName));
    else
        Log(lgGeneral, ltError, std::u16string(kProcMissing), LogArgs(name, FFileName));
    return address;
}

WordBool TNordLibrary::Finalize() {
    Log(lgGeneral, ltInformation, Res(resFinalizing), LogArgs(HandleArg(FHandle)));
    if (FHandle == platform::InvalidLibrary) {
        Log(lgGeneral, ltInformation, Res(resAlreadyFinalized), {});
        return WordTrue;
    }
    // An exception from the unload is dropped so that the handle is still cleared and a second
    // Finalize takes the early return above.
    try {
        platform::CloseLibrary(FHandle);
    } catch (...) {
    }
    // Addresses GetProc gave out are not cleared here; their holders must not call them from now
    // on.
    FHandle = platform::InvalidLibrary;
    Log(lgGeneral, ltInformation, Res(resFinalized), {});
    return WordTrue;
}

void TNordLibrary::Release() { Finalize(); }
