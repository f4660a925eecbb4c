// A link to a collector over RELP (librelp), plain or inside TLS: every message is acknowledged by
// the collector, and what was not acknowledged when a connection broke is sent again on the next.
#pragma once
#include <memory>
#include <string>

#include "syslog_sender.h"

namespace logservice {

// What a TLS link needs. The collector's certificate must chain to `caFile` and name `peerName`.
struct RelpTls {
    std::string caFile;
    std::string certFile;  // ours, for a collector that asks for one; empty: none
    std::string keyFile;
    std::string peerName;
};

// `tls` null: plain RELP ("relp://host:port"); otherwise RELP over TLS ("relp+tls://host:port").
std::unique_ptr<SyslogLink> MakeRelpLink(const std::string& host, const std::string& port, const RelpTls* tls);

}  // namespace logservice
