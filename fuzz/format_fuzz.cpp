// Fuzzes the message formatter: the input is split into a format and an argument list.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/unGlobals.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first bytes choose the kinds of up to eight arguments; the rest is the format.
    size_t nargs = size > 0 ? data[0] % 9 : 0;
    size_t pos = 1;
    TArgs args;
    for (size_t k = 0; k < nargs && pos < size; ++k, ++pos) {
        uint8_t b = data[pos];
        switch (b % 8) {
            case 0: args.emplace_back(int32_t(int8_t(b)) * 1000003); break;
            case 1: args.emplace_back(int64_t(b) << 40); break;
            case 2: args.emplace_back(double(b) / 3.0 * (b & 1 ? 1e300 : 1e-300)); break;
            case 3: args.emplace_back(std::string(b % 5, 'x')); break;
            case 4: args.emplace_back(std::u16string(b % 5, u'ж')); break;
            case 5: args.emplace_back(char(b)); break;
            case 6: args.emplace_back(bool(b & 1)); break;
            default: args.emplace_back(static_cast<const void*>(data)); break;
        }
    }
    std::string format(reinterpret_cast<const char*>(data) + (pos < size ? pos : size), size - (pos < size ? pos : size));
    std::string out;
    (void)FormatLogText(format, args, out);
    return 0;
}
