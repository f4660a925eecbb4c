// Fuzzes Load through a real file: line reading (LF, CR, Ctrl+Z), trimming, joining and Parse.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "platform/files.h"
#include "xml/unXml.h"

namespace {

// One file in a folder of its own, in memory where the system offers it (a million writes to a
// disk would measure the disk), removed when the fuzzer ends.
std::string MakeFolder() {
    if (platform::DirectoryExists("/dev/shm")) {
        std::string templ = "/dev/shm/ze_xml_load_fuzz_XXXXXX";
        if (::mkdtemp(templ.data())) return templ + "/";
    }
    return platform::MakeTempDir("ze_xml_load_fuzz_");
}

struct InputFile {
    InputFile() : folder(MakeFolder()), path(folder + "input.xml") {}
    ~InputFile() { platform::RemoveTree(folder); }
    std::string folder, path;
};

const std::string& FilePath() {
    static const InputFile file;
    return file.path;
}

}  // namespace

// A quarantine smaller than ASan's 256 MB: freed memory still waits long enough to catch a late
// use within a run, and the fuzzer stops spending its time faulting in fresh pages.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = FilePath();
    if (!platform::WriteWholeFile(path, std::string_view(reinterpret_cast<const char*>(data), size))) std::abort();
    size_t messages = 0;
    TNordXmlDocument1 doc(u"", [&](TLogGroupMessage, TLogTypeMessage, const std::string&, const TArgs&) {
        ++messages;
        return true;
    });
    (void)doc.Load(platform::FromAnsi(path));
    if (messages == 0) std::abort();  // Load always announces the file first
    // Whatever was read writes out again.
    (void)doc.SaveToString();
    return 0;
}
