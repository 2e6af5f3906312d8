// privacy-scan [--records]
// Runs one privacy scan of the home in HOME (and KELVRA_ROOT) and prints the tree in tree order:
// "profile<TAB>Chrome|Firefox<TAB>path", then per category "category<TAB>title<TAB>records" and per
// kind node "kind<TAB>category<TAB>node title<TAB>records"; --records adds
// "record<TAB>category<TAB>node title<TAB>YYYY-MM-DDTHH:MM:SSZ<TAB>title" after each kind line.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "privacy-run.h"

using namespace privacybench;

int main(int argc, char** argv) {
    const bool withRecords = argc == 2 && std::strcmp(argv[1], "--records") == 0;
    if (argc > 2 || (argc == 2 && !withRecords)) {
        std::fprintf(stderr, "usage: privacy-scan [--records]\n");
        return 2;
    }
    const FeatureInformationPtr feature = scan();
    if (!feature) {
        std::fprintf(stderr, "privacy-scan: the scan did not end\n");
        return 1;
    }
    printProfiles(feature);
    for (const auto& category : feature->categoryInfo) {
        std::size_t records = 0;
        for (const auto& kind : category->childrens) records += kind->childrens.size();
        std::printf("category\t%s\t%zu\n", escaped(category->title).c_str(), records);
        for (const auto& kind : category->childrens) {
            std::printf("kind\t%s\t%s\t%zu\n", escaped(category->title).c_str(), escaped(kind->title).c_str(),
                        kind->childrens.size());
            if (!withRecords) continue;
            for (const auto& record : kind->childrens) {
                std::printf("record\t%s\t%s\t%s\t%s\n", escaped(category->title).c_str(),
                            escaped(kind->title).c_str(), isoDate(record->date).c_str(),
                            escaped(record->title).c_str());
            }
        }
    }
    // The process end releases the tree at once; freeing half a million records one by one would
    // be timed as scanning.
    std::fflush(stdout);
    std::_Exit(0);
}
