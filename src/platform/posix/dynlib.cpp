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

// The loader maps a library's segments as they are described, also past the end of a file that
// was cut short, and the first touch of such a page then kills the process with SIGBUS. So an ELF
// file whose loadable segments do not lie within it is refused before dlopen sees it. Anything
// that is not a native ELF file is left to dlopen to judge.
bool CutShort(const std::string& fileName) {
    int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool cut = false;
    struct stat st {};
    unsigned char ident[EI_NIDENT];
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAt(fd, ident, sizeof ident, 0) &&
        std::memcmp(ident, ELFMAG, SELFMAG) == 0) {
        const auto size = static_cast<uint64_t>(st.st_size);
        const bool native = ident[EI_DATA] == (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB);
        if (native && ident[EI_CLASS] == ELFCLASS64) cut = !SegmentsFit<Elf64_Ehdr, Elf64_Phdr>(fd, size);
        if (native && ident[EI_CLASS] == ELFCLASS32) cut = !SegmentsFit<Elf32_Ehdr, Elf32_Phdr>(fd, size);
    }
    ::close(fd);
    return cut;
}

}  // namespace

LibraryHandle OpenLibrary(const std::string& fileName, int& error) {
    error = 0;
    if (fileName.empty()) {
        error = ErrorFileNotFound;
        return InvalidLibrary;
    }
    // A bare name is searched for by dlopen itself; only a named file can be looked at first.
    const bool hasFolder = fileName.find('/') != std::string::npos;
    if (hasFolder && CutShort(fileName)) {
        error = ErrorBadFormat;
        return InvalidLibrary;
    }
    void* h = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h) return reinterpret_cast<LibraryHandle>(h);
    const char* msg = ::dlerror();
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
