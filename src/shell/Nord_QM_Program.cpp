// The QM program object.
#include "shell/Nord_QM_Program.h"

TQMProgram::TQMProgram() = default;

TQMProgram::~TQMProgram() = default;

WordBool TQMProgram::DoInit() {
    WordBool result = TProgramLog::DoInit();
    // Making the client connects nothing, so it costs no waiting and reports nothing.
    CoreClient = std::make_unique<TQMCoreClient_Work>();
    return result;
}
