// Clients of the module system's core service ZE_Rizi in the information and work roles.
#pragma once
#include "clients/Nord_QM_Client_Common.h"

class TQMCoreClient_Info : public TCustomClient {
public:
    // ServiceName "ZE_Rizi", ClientType cltInfo.
    TQMCoreClient_Info();
};

class TQMCoreClient_Work : public TQMCoreClient_Info {
public:
    // As the information client, with ClientType cltWork.
    TQMCoreClient_Work();
};
