// enumerate DIR [--skip-hidden] [--skip-packages]
// Walks DIR and prints one line per entry in walk order: level, kind (f, d, l; o for anything else),
// lstat size and the path relative to DIR, separated by tabs.
#include "platform/foundation/DirectoryEnumerator.h"

#include <cstdio>
#include <cstring>
#include <string>

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::FileType;

int main(int argc, char** argv) {
    std::string root;
    EnumerationOptions options = EnumerationOptions::None;
    // Flags may come in any order. The first other argument is DIR; a second one gives usage and
    // status 2.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--skip-hidden") == 0) {
            options = options | EnumerationOptions::SkipHidden;
        } else if (std::strcmp(argv[i], "--skip-packages") == 0) {
            options = options | EnumerationOptions::SkipPackageContents;
        } else if (root.empty()) {
            root = argv[i];
        } else {
            std::fprintf(stderr, "usage: enumerate DIR [--skip-hidden] [--skip-packages]\n");
            return 2;
        }
    }
    if (root.empty()) {
        std::fprintf(stderr, "usage: enumerate DIR [--skip-hidden] [--skip-packages]\n");
        return 2;
    }
    // A 64 KiB full buffer avoids a flush per line; being static, it outlives main until the final
    // flush.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    int failures = 0;
    // Each unreadable path is reported with strerror's text and counted, and the count makes the
    // exit status 1.
    DirectoryEnumerator enumerator(root, options, [&failures](const std::string& path, int error) {
        std::fprintf(stderr, "enumerate: %s: %s\n", path.c_str(), std::strerror(error));
        ++failures;
        return true;
    }, true);
    if (!enumerator.isOpen()) return 1;
    // Cuts root's trailing slashes plus one separator, so output paths are relative. Root "/a/b/"
    // gives 4 + 1 = 5, so "/a/b/c" prints "c"; root "/" stays at 1; relative "a" becomes 2. Each
    // entry path must begin with root's text.
    size_t prefix = root.size();
    while (prefix > 1 && root[prefix - 1] == '/') --prefix;
    if (prefix > 1 || root[0] != '/') ++prefix;
    while (const auto* entry = enumerator.next()) {
        char kind = 'o';
        if (entry->status.type == FileType::Regular) kind = 'f';
        if (entry->status.type == FileType::Directory) kind = 'd';
        if (entry->status.type == FileType::Symlink) kind = 'l';
        std::printf("%d\t%c\t%lld\t%s\n", entry->level, kind, static_cast<long long>(entry->status.size),
                    entry->path.c_str() + prefix);
    }
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
