// TQMProgram: the program object of a QM module, which adds the idle client of the core service.
#pragma once
#include <memory>

#include "clients/Nord_QM_Client_Core.h"
#include "framework/unProgramLog.h"

class TQMProgram : public TProgramLog {
public:
    TQMProgram();
    ~TQMProgram() override;

    // The core service's client in the work role. Nothing connects or uses it; it is freed with
    // the program object.
    std::unique_ptr<TQMCoreClient_Work> CoreClient;

    // slot 6: the inherited result (true), after making CoreClient.
    WordBool DoInit() override;
};
