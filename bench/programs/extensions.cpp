// extensions [--switch PATH] [--socket SOCK]
// Scans the extension folders with "pro" on the KELVRA_ROOT given and prints, sorted,
// "item<TAB>category<TAB>word<TAB>size<TAB>path" per item, then "tool<TAB>identifier<TAB>path" and one
// "part<TAB>identifier<TAB>path" per further location of each helper-tool entry. --switch first switches
// the item at PATH through the helper listening at SOCK and prints "moved<TAB>new path" or
// "failed<TAB>code<TAB>text".
#include <unistd.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/clean/PrivilegeHelper.h"
#include "engine/uninstall/MaintenanceService.h"
#include "platform/dispatch/Dispatch.h"

using namespace kelvra;

namespace {

// Each call builds a fresh feature and rescans with "pro", so main's listing after a switch
// reflects the move.
FeatureInformationPtr scan() {
    auto feature = std::make_shared<FeatureInformation>(9200, 1, "", "Extensions", "",
                                                        std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    MaintenanceService::scanMaintenance(feature, "pro", {}, {}, {}, {}, {}, nullptr);
    return feature;
}

// Returns the attached word only when attachInformation holds a std::string; anything else gives
// "", keeping the item line at five fields.
std::string wordOf(const FileInformationPtr& item) {
    const auto* word = std::any_cast<std::string>(&item->attachInformation);
    return word ? *word : std::string();
}

int switchItem(const std::string& path, const std::string& socket) {
    if (!socket.empty()) {
        // A helper already listening there: nothing to install, and it runs as root.
        PrivilegeHelper::shard().setSocketPath(socket);
        PrivilegeHelper::shard().setInstaller([](const std::string&) { return 0; });
    }
    // Matches PATH exactly against each item's path; if several match, the last one wins.
    FileInformationPtr target;
    const FeatureInformationPtr feature = scan();
    for (const auto& category : feature->categoryInfo)
        for (const auto& item : category->childrens)
            if (item->url.path() == path) target = item;
    if (!target) {
        std::printf("failed\t0\tnot a listed extension\n");
        return 1;
    }
    // The callback's result is written and read under the mutex. runMainUntil keeps the main queue
    // turning until it is set, for up to one hour.
    std::mutex mutex;
    std::optional<std::pair<bool, std::vector<MaintenanceService::Failure>>> answer;
    MaintenanceService::shard().moveExtensionCategory(target, [&](bool success, auto failures) {
        std::lock_guard lock(mutex);
        answer.emplace(success, std::move(failures));
    });
    platform::dispatch::runMainUntil(
        [&] {
            std::lock_guard lock(mutex);
            return answer.has_value();
        },
        std::chrono::hours(1));
    if (answer->first) {
        std::printf("moved\t%s\n", target->url.path().c_str());
        return 0;
    }
    // A failure with no entries still prints one failed line, with code 0 and empty text.
    if (answer->second.empty()) std::printf("failed\t0\t\n");
    for (const auto& [url, code, text] : answer->second)
        std::printf("failed\t%lld\t%s\n", static_cast<long long>(code), text.c_str());
    return 1;
}

}  // namespace

// Both options need a value; any other argument, or an option missing its value, gives usage and
// status 2.
int main(int argc, char** argv) {
    std::string switchPath;
    std::string socket;
    for (int k = 1; k < argc; ++k) {
        const std::string option = argv[k];
        if ((option == "--switch" || option == "--socket") && k + 1 < argc) {
            (option == "--switch" ? switchPath : socket) = argv[++k];
        } else {
            std::fprintf(stderr, "usage: extensions [--switch PATH] [--socket SOCK]\n");
            return 2;
        }
    }
    int status = 0;
    // The switch runs before the listing, so the printed items show the state after it. Its status
    // is returned while the listing still prints.
    if (!switchPath.empty()) status = switchItem(switchPath, socket);

    std::vector<std::string> lines;
    const FeatureInformationPtr feature = scan();
    for (const auto& category : feature->categoryInfo)
        for (const auto& item : category->childrens)
            lines.push_back("item\t" + category->title + "\t" + wordOf(item) + "\t" + std::to_string(item->size) +
                            "\t" + item->url.path());
    std::mutex mutex;
    std::optional<std::map<std::string, std::vector<platform::foundation::URL>>> tools;
    // The result is stored under the mutex and waited for on the main queue, as in switchItem.
    MaintenanceService::shard().scanHelperTool([&](auto result) {
        std::lock_guard lock(mutex);
        tools = std::move(result);
    });
    platform::dispatch::runMainUntil(
        [&] {
            std::lock_guard lock(mutex);
            return tools.has_value();
        },
        std::chrono::hours(1));
    for (const auto& [identifier, urls] : *tools) {
        // The first URL of each identifier gives its tool line, and each later one a part line.
        for (std::size_t k = 0; k < urls.size(); ++k)
            lines.push_back((k == 0 ? "tool\t" : "part\t") + identifier + "\t" + urls[k].path());
    }
    // Sorting whole lines keeps each kind together in the order item, part, tool, each sorted by
    // its following fields.
    std::sort(lines.begin(), lines.end());
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    return status;
}
