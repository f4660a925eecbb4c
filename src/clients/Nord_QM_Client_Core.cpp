// Clients of the core service.
#include "clients/Nord_QM_Client_Core.h"

TQMCoreClient_Info::TQMCoreClient_Info() {
    ServiceName = "ZE_Rizi";
    ClientType = cltInfo;
}

TQMCoreClient_Work::TQMCoreClient_Work() { ClientType = cltWork; }
