// TNordFormMain: configuration file and the form's own log hub.
#include "ui/forms/Nord_Form_Main.h"

#include "base/unStartup.h"
#include "framework/unProgram.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "xml/unXml.h"

namespace {

// Takes the hub out of the form's reach, then closes and disposes of it; it is gone even when
// that raises (the error then propagates).
void TakeDownHub(std::unique_ptr<TLogDocuments>& owned, TLogDocuments*& used) {
    std::unique_ptr<TLogDocuments> hub = std::move(owned);
    used = nullptr;
    hub->Close();
    DisposeOwned(hub);
}

}  // namespace

TNordFormMain::TNordFormMain(const TFormLayout& layout)
    : TNordForm(layout), LogName(platform::ToAnsi(ProgramNameFromPath(platform::ExePath()))) {}

TNordFormMain::~TNordFormMain() {
    if (FOwnedLogDocuments) {
        try {
            TakeDownHub(FOwnedLogDocuments, FLogDocuments);
        } catch (...) {
        }
    }
}

std::u16string TNordFormMain::DefaultConfigFileName() {
    return ProgramNameFromPath(platform::ExePath()) + u".config";
}

void TNordFormMain::LoadConfig() {
    try {
        if (ConfigFileName.empty())
            ConfigFileName = DefaultConfigFileName();
        if (platform::ExtractFilePath(platform::ToAnsi(ConfigFileName)).empty())
            ConfigFileName = (ConfigFilePath.empty() ? platform::FromAnsi(platform::ExeDir()) : ConfigFilePath) +
                             ConfigFileName;
        ForceDirectories(platform::ExtractFilePath(platform::ToAnsi(ConfigFileName)));
        // A second LoadConfig replaces the document: the old one and its nodes go first.
        FPlacementNode = nullptr;
        DisposeOwned(FConfigDocument);
        FConfigDocument = TNordXmlDocument1::Create(ConfigFileName);
        FPlacementNode = FConfigDocument->Root()->FindOrAddChild(u"FormMain");
        LoadPlacement();
    } catch (...) {
        // What was done stays done; the rest of the placement keeps its designed values.
    }

    TNordXmlNode1* logs = nullptr;
    if (FConfigDocument && FConfigDocument->Root())
        logs = FConfigDocument->Root()->FindOrAddChild(u"Logs");
    if (FOwnedLogDocuments)
        TakeDownHub(FOwnedLogDocuments, FLogDocuments);
    FOwnedLogDocuments = std::make_unique<TLogDocuments>(logs, LogTypeSet, LogFilePath, LogID, LogName);
    FLogDocuments = FOwnedLogDocuments.get();
}

void TNordFormMain::SaveConfig() {
    if (FOwnedLogDocuments)
        TakeDownHub(FOwnedLogDocuments, FLogDocuments);
    SavePlacement();
    if (FConfigDocument) {
        try {
            const std::string fileName = platform::ToAnsi(ConfigFileName);
            if (!platform::FileExists(fileName))
                ForceDirectories(platform::ExtractFilePath(fileName));
            FConfigDocument->Save(ConfigFileName);
            FPlacementNode = nullptr;
            DisposeOwned(FConfigDocument);
        } catch (...) {
            // Writing the configuration is best effort; the form ends either way.
        }
    }
}
