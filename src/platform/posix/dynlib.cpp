// Dynamic libraries through dlopen, dlsym and dlclose.
#include "platform/dynlib.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace platform {

const int ErrorFileNotFound = 2;
const int ErrorModuleNotFound = ErrorFileNotFound;
const int ErrorBadFormat = 8;

namespace {

bool ReadAt(int fd, void* buffer, size_t size, uint64_t offset) {
    return ::pread(fd, buffer, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
}

template <class Header, class Segment>
bool SegmentsFit(int fd, uint64_t fileSize) {
    Header header;
    if (!ReadAt(fd, &header, sizeof header, 0)) return false;
    if (header.e_phnum == 0) return true;
    if (header.e_phentsize < sizeof(Segment)) return false;
    const uint64_t tableSize = uint64_t{header.e_phnum} * header.e_phentsize;
    if (header.e_phoff > fileSize || tableSize > fileSize - header.e_phoff) return false;
    std::vector<char> table(static_cast<size_t>(tableSize));
    if (!ReadAt(fd, table.data(), table.size(), header.e_phoff)) return false;
    for (size_t i = 0; i < header.e_phnum; ++i) {
        Segment segment;
        std::memcpy(&segment, table.data() + i * header.e_phentsize, sizeof segment);
        if (segment.p_type != PT_LOAD) continue;
        if (segment.p_offset > fileSize || segment.p_filesz > fileSize - segment.p_offset) return false;
    }
    return true;
}

// Files that dlopen must never see. Its own open of the file blocks, so a FIFO (or anything else
// that is not a regular file) would stop the program until a peer turns up, maybe for ever; such a
// file is refused without waiting. And the loader maps a library's segments as they are
// described, also past the end of a file that was cut short, where the first touch of such a page
// kills the process with SIGBUS; so an ELF file whose loadable segments do not lie within it is
// refused as well. Any other regular file is left to dlopen to judge, and a file that cannot be
// opened here to dlopen to report.
// When it refuses, `why` says why.
bool Unloadable(const std::string& fileName, std::string& why) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    bool refused = true;
    why = "not a regular file";
    struct stat st {};
    unsigned char ident[EI_NIDENT];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        refused = false;
        if (ReadAt(fd, ident, sizeof ident, 0) && std::memcmp(ident, ELFMAG, SELFMAG) == 0) {
            const auto size = static_cast<uint64_t>(st.st_size);
            const bool native =
                ident[EI_DATA] == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB);
            if (native && ident[EI_CLASS] == ELFCLASS64) refused = !SegmentsFit<Elf64_Ehdr, Elf64_Phdr>(fd, size);
            if (native && ident[EI_CLASS] == ELFCLASS32) refused = !SegmentsFit<Elf32_Ehdr, Elf32_Phdr>(fd, size);
            if (refused) why = "the file is cut short: its loadable segments run past its end";
        }
    }
    ::close(fd);
    return refused;
}

}  // namespace

LibraryHandle OpenLibrary(const std::string& fileName, int& error, std::string* reason) {
    error = 0;
    std::string why;
    if (reason) reason->clear();
    if (fileName.empty()) {
        error = ErrorFileNotFound;
        if (reason) *reason = "no file name";
        return InvalidLibrary;
    }
    // A bare name is searched for by dlopen itself; only a named file can be looked at first.
    const bool hasFolder = fileName.find('/') != std::string::npos;
    if (hasFolder && Unloadable(fileName, why)) {
        error = ErrorBadFormat;
        if (reason) *reason = why;
        return InvalidLibrary;
    }
    void* h = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h) return reinterpret_cast<LibraryHandle>(h);
    const char* msg = ::dlerror();
    if (reason && msg) *reason = msg;
    if (hasFolder) {
        struct stat st {};
        error = ::stat(fileName.c_str(), &st) == 0 ? ErrorBadFormat : ErrorFileNotFound;
    } else {
        error = msg && std::strstr(msg, "No such file") ? ErrorFileNotFound : ErrorBadFormat;
    }
    return InvalidLibrary;
}

void* FindSymbol(LibraryHandle lib, const std::string& name) {
    if (lib == InvalidLibrary) return nullptr;
    return ::dlsym(reinterpret_cast<void*>(lib), name.c_str());
}

bool CloseLibrary(LibraryHandle lib) {
    if (lib == InvalidLibrary) return false;
    return ::dlclose(reinterpret_cast<void*>(lib)) == 0;
}

}  // namespace platform
