// privacy-clean [SOURCE[:KIND]...]
// Scans like privacy-scan, ticks every record of the named sources ("Chrome") or kinds
// ("Chrome:Cookies", by the kind node's title), all of them when none is named (their nodes and
// categories too), runs each ticked source's clean and prints per kind node
// "kind<TAB>category<TAB>node title<TAB>erased<TAB>failed" and per source
// "result<TAB>category<TAB>Success|Fail", and on standard error "scan_ms<TAB>N" and "clean_ms<TAB>N".
// Exits 0 only when every clean succeeded.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/FilesKind.h"
#include "engine/privacy/PrivacyCleanService.h"
#include "privacy-run.h"

using namespace privacybench;

namespace {

PrivacyCleanService::CleanResult cleanSource(const CategoryInformationPtr& category) {
    if (category->title == "Safari") return PrivacyCleanService::cleanSafari(category);
    if (category->title == "Chrome") return PrivacyCleanService::cleanChrome(category);
    if (category->title == "Firefox") return PrivacyCleanService::cleanFirefox(category);
    if (category->title == "Recent Item") return PrivacyCleanService::cleanRecentItem(category);
    return PrivacyCleanService::cleanApplicationPermission(category);
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> sources;
    std::set<std::pair<std::string, std::string>> kinds;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const auto colon = argument.find(':');
        if (colon == std::string::npos) {
            sources.insert(argument);
        } else {
            kinds.emplace(argument.substr(0, colon), argument.substr(colon + 1));
        }
    }
    const bool all = sources.empty() && kinds.empty();
    using Clock = std::chrono::steady_clock;
    const auto milliseconds = [](Clock::time_point from) {
        return static_cast<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - from).count());
    };
    const auto scanStart = Clock::now();
    const FeatureInformationPtr feature = scan();
    const long long scanMilliseconds = milliseconds(scanStart);
    if (!feature) {
        std::fprintf(stderr, "privacy-clean: the scan did not end\n");
        return 1;
    }
    printProfiles(feature);

    bool succeeded = true;
    // The ticked records of every clean, kept to the end as the app keeps the records it handed in
    // for the results screen: the clean does not wait for their release.
    std::vector<std::vector<std::pair<FileInformationPtr, std::vector<FileInformationPtr>>>> cleaned;
    const auto cleanStart = Clock::now();
    for (const auto& category : feature->categoryInfo) {
        // The ticked records of each node, kept to count their outcome after the tidy-up.
        std::vector<std::pair<FileInformationPtr, std::vector<FileInformationPtr>>> picked;
        for (const auto& node : category->childrens) {
            if (!all && sources.count(category->title) == 0 && kinds.count({category->title, node->title}) == 0)
                continue;
            node->state = 1;
            for (const auto& record : node->childrens) record->state.store(1, std::memory_order_relaxed);
            picked.emplace_back(node, node->childrens);
        }
        if (picked.empty()) continue;
        category->state = 1;
        const auto [result, failed] = cleanSource(category);
        for (const auto& [node, records] : picked) {
            std::size_t erased = 0;
            std::size_t notErased = 0;
            for (const auto& record : records) {
                const auto status = record->deleteStatus.load();
                if (status == static_cast<std::int64_t>(DeleteStatus::DeleteSuccess)) {
                    ++erased;
                } else {
                    ++notErased;
                }
            }
            std::printf("kind\t%s\t%s\t%zu\t%zu\n", escaped(category->title).c_str(), escaped(node->title).c_str(),
                        erased, notErased);
        }
        const bool ok = result == PrivacyCleanService::PrivacyDeleteEnum::Success;
        std::printf("result\t%s\t%s\n", escaped(category->title).c_str(), ok ? "Success" : "Fail");
        succeeded = succeeded && ok;
        cleaned.push_back(std::move(picked));
    }
    std::fflush(stdout);
    std::fprintf(stderr, "scan_ms\t%lld\nclean_ms\t%lld\n", scanMilliseconds, milliseconds(cleanStart));
    std::_Exit(succeeded ? 0 : 1);
}
