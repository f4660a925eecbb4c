// TNordLibrary: loads one dynamic library by file name, resolves entry points by name, unloads it,
// and reports each step to its owner.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/unGlobals.h"
#include "platform/dynlib.h"

// The loader's owner callback: the program object's AddToLogWide has this shape.
using TAddToLogWide = TAddToLogW;

class TNordLibrary {
public:
    // Create: the handle is 0 and the file name empty until set.
    explicit TNordLibrary(TAddToLogWide onAddToLog);
    TNordLibrary(const TNordLibrary&) = delete;
    TNordLibrary& operator=(const TNordLibrary&) = delete;
    // Destruction alone leaves a loaded library loaded; Release unloads it.
    virtual ~TNordLibrary() = default;

    // slot 0: unloads the library (with its log lines); always true.
    virtual WordBool Finalize();
    // slot 1: Finalize through its slot. The owner destroys the object right after.
    virtual void Release();
    // slot 2: loads the library; true when it is loaded after the call.
    virtual WordBool Initialize();

    // The run-time class name written into the log lines.
    virtual std::u16string_view ClassName() const;

    const std::u16string& FileName() const { return FFileName; }
    // Ignored while the library is loaded.
    void SetFileName(const std::u16string& fileName);
    // The same for a path as the file system spells it (8-bit): Initialize loads exactly this
    // path, even where the code page cannot read it; FileName then holds its text in the code page,
    // for the log lines only.
    void SetFilePath(const std::string& path);
    platform::LibraryHandle Handle() const { return FHandle; }
    // Why the last load failed: the error code its log line shows (platform::ErrorFileNotFound,
    // platform::ErrorBadFormat) and the system loader's own words (8-bit, may be empty). 0 and
    // empty until a load fails, and again once one succeeds.
    int LoadError() const { return loadError_; }
    const std::string& LoadErrorText() const { return loadErrorText_; }

    // The entry point's address or null; every lookup is logged, found or not.
    void* GetProc(const std::u16string& name);
    // The owner callback's result, or -1 without one or when it raises.
    int32_t Log(TLogGroupMessage group, TLogTypeMessage type, const std::u16string& format, const TArgs& args);

    TAddToLogWide OnAddToLog;

private:
    std::u16string FFileName;
    std::string FPath;
    platform::LibraryHandle FHandle = platform::InvalidLibrary;
    int loadError_ = 0;
    std::string loadErrorText_;
};
