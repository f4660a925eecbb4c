// Fuzzes the core client's event dispatch: the input is one service event (a dispatch ID and its
// arguments) delivered through the event sink with every handler set.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "clients/Nord_QM_Client_Core.h"

namespace {
// The client as the service sees it: through its sink.
struct SinkClient : TQMCoreClient_Work {
    IDispatch* Sink() const { return FEventSink.Get(); }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t pos = 0;
    auto byte = [&]() -> uint8_t { return pos < size ? data[pos++] : 0; };

    // Small dispatch IDs are the interesting ones.
    int32_t dispId = int8_t(byte()) % 4;
    std::vector<OleVariant> args;
    size_t count = byte() % 8;
    for (size_t k = 0; k < count && pos < size; ++k) {
        uint8_t kind = byte();
        uint8_t len = byte() % 24;
        std::u16string text;
        for (uint8_t i = 0; i < len && pos < size; ++i) text += static_cast<char16_t>(byte() | (kind & 0x80 ? 0x400 : 0));
        switch (kind % 5) {
            case 0: args.emplace_back(std::monostate{}); break;
            case 1: {
                int32_t v = 0;
                for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
                args.emplace_back(v);
                break;
            }
            case 2: {
                uint64_t bits = 0;
                for (int i = 0; i < 8; ++i) bits = (bits << 8) | byte();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                args.emplace_back(d);
                break;
            }
            case 3: args.emplace_back(bool(kind & 8)); break;
            default: args.emplace_back(text); break;
        }
    }

    SinkClient client;
    size_t seen = 0;
    client.OnChangeClientsList = [&](const std::string& h, const std::string& a, int32_t, int32_t, const std::string& n) {
        seen += h.size() + a.size() + n.size();
    };
    client.OnChangeConfig = [&] { ++seen; };
    client.OnCustomEvent = [&](int32_t, TDispParams& p) { seen += p.cArgs(); };

    TDispParams params = DispParamsFromCallOrder(std::move(args));
    (void)client.Sink()->Invoke(dispId, IID_IDispatch, 0, 1, params, nullptr, nullptr, nullptr);
    return 0;
}
