// TNordFormMain: the framework's main form, with its configuration file and a log hub of its own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "logging/unLogDocuments.h"
#include "ui/forms/Nord_Form.h"

class TNordFormMain : public TNordForm {
public:
    // LogID 123, LogName the executable's name without its extension.
    explicit TNordFormMain(const TFormLayout& layout = TFormLayout());
    // A hub LoadConfig made and SaveConfig never took down is closed and disposed of here.
    ~TNordFormMain() override;

    // The configuration file; LoadConfig completes it.
    std::u16string ConfigFileName;
    // Put in front of a ConfigFileName without a folder, as it is: it ends with a separator.
    std::u16string ConfigFilePath;
    // Folder of the form's own text log.
    std::u16string LogFilePath;
    // Client number and name the form's own hub registers with at the log service.
    int32_t LogID = 123;
    std::string LogName;
    // The documents the form's own hub makes.
    TLogTypeSet LogTypeSet = 0;

    // The hub LoadConfig made; FLogDocuments points at it while it lives.
    std::unique_ptr<TLogDocuments> FOwnedLogDocuments;

    // Takes the form's hub down, stores the placement, writes the file and lets the document go.
    // A failure of the hub's Close or Dispose (after both references are cleared) or of the
    // placement reaches the caller; a failure while writing is swallowed.
    virtual void SaveConfig();
    // Finds and reads the configuration file, restores the placement from its "FormMain" and
    // makes the form's hub with its "Logs". Any failure before the hub is swallowed; without a
    // document the hub gets no configuration node.
    virtual void LoadConfig();

    // The executable's name with ".config" in place of its extension.
    static std::u16string DefaultConfigFileName();
};
