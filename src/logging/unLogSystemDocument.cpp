// The log-service document's maker. Until the log-service client exists there is none to make.
#include "logging/unLogDocuments.h"

std::unique_ptr<TLogDocument> CreateLogSystemDocument(int32_t /*clientNumber*/, const std::string& /*clientName*/) {
    return nullptr;
}
