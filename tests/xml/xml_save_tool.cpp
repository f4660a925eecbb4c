// Saves or loads one configuration file, as a process of its own that a test can stop part-way:
//   xml_save_tool [--user=UID] save FILE VARIANT   saves variant 1 or 2 (save_variants.h) to FILE;
//                                                   status 0 when saved, else 1 with the reason
//   xml_save_tool [--user=UID] load FILE           loads FILE and prints what it read: "1" or "2"
//                                                   for a variant, "other" for anything else
// --user: becomes that user (and group of the same number) first; the caller is the superuser.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "save_variants.h"

int main(int argc, char** argv) {
    int arg = 1;
    if (arg < argc && std::strncmp(argv[arg], "--user=", 7) == 0) {
        const auto id = static_cast<uid_t>(std::stoul(argv[arg] + 7));
        if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0) {
            std::perror("xml_save_tool: becoming the user");
            return 2;
        }
        ++arg;
    }
    if (argc - arg < 2) {
        std::fputs("usage: xml_save_tool [--user=UID] save FILE VARIANT | load FILE\n", stderr);
        return 2;
    }
    const std::string command = argv[arg];
    const std::u16string file = platform::FromAnsi(argv[arg + 1]);
    if (command == "save" && argc - arg == 3) {
        auto doc = xmltest::SaveVariant(std::atoi(argv[arg + 2]));
        // A call that a trace of this program shows where the save begins (kSaveBegins).
        (void)::access(xmltest::kSaveBegins, F_OK);
        if (doc->Save(file)) return 0;
        std::fprintf(stderr, "xml_save_tool: %s\n", doc->SaveErrorText().c_str());
        return 1;
    }
    if (command == "load") {
        TNordXmlDocument1 doc;
        const bool loaded = doc.Load(file);
        const std::string read = doc.SaveToString();
        std::string which = "other";
        for (int variant : {1, 2})
            if (loaded && read == xmltest::SaveVariant(variant)->SaveToString()) which = std::to_string(variant);
        std::puts(which.c_str());
        return 0;
    }
    return 2;
}
