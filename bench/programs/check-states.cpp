// check-states DIR SCRIPT
// Builds a category whose top-level records are DIR's entries as full trees (the disk analysis scan),
// applies SCRIPT's lines in order through the Doing screen base ("category 0|1" ticks the category,
// "file RELPATH 0|1" one record), each waiting for its handler, and prints "state<TAB>path" for the
// category (".") and every record, sorted by path.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "Controller/FeaturesControllers/FeatureDoingViewController.h"
#include "Model/QVCategoryModel.h"
#include "engine/junk/DiskAnalysisService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/Semaphore.h"

using namespace kelvra;
using namespace std::chrono_literals;

namespace {

// Keys are titles joined by "/" from the top level down, e.g. "a" then "a/b"; a repeated path
// keeps the record indexed last.
void index(const std::vector<FileInformationPtr>& files, const std::string& prefix,
           std::map<std::string, FileInformationPtr>& byPath) {
    for (const auto& file : files) {
        const std::string path = prefix.empty() ? file->title : prefix + "/" + file->title;
        byPath[path] = file;
        index(file->childrens, path, byPath);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: check-states DIR SCRIPT\n");
        return 2;
    }
    auto feature = std::make_shared<FeatureInformation>(
        9001, 1, "", "Disk analysis", "", std::vector<CategoryInformationPtr>{}, nullptr, std::any());
    auto dispatch =
        std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
    // Starting at 0, wait() blocks until the scan's completion callback signals.
    platform::dispatch::Semaphore finished(0);
    DiskAnalysisService::scanDiskAnalysisService(
        feature, platform::foundation::URL::fileURL(argv[1], true), "pro", {}, {}, {},
        [&](const FeatureInformationPtr&, std::int64_t) { finished.signal(); }, dispatch);
    finished.wait();
    // No category or an empty one means the scan measured nothing under DIR.
    if (feature->categoryInfo.empty() || feature->categoryInfo.back()->childrens.empty()) {
        std::fprintf(stderr, "check-states: nothing measured in %s\n", argv[1]);
        return 1;
    }
    // The last category's first child stands for DIR itself; its children are DIR's entries.
    const auto root = feature->categoryInfo.back()->childrens.front();
    std::int64_t total = 0;
    for (const auto& top : root->childrens) {
        top->parentFileInfo.reset();  // DIR's entries are the category's top level
        total += top->size;
    }
    // The category's size is the sum of its top-level records' sizes.
    auto category = std::make_shared<CategoryInformation>(0, 0, "check", "", total, "", 1,
                                                          std::vector<platform::foundation::URL>{},
                                                          root->childrens, nullptr, std::any(), 0, false);
    std::map<std::string, FileInformationPtr> byPath;
    index(category->childrens, "", byPath);
    const auto node = std::make_shared<QVCategoryModel>(category);

    FeatureDoingViewController screen;
    std::ifstream script(argv[2]);
    std::string line;
    int lineNumber = 0;
    while (std::getline(script, line)) {
        ++lineNumber;
        std::istringstream words(line);
        std::string kind;
        // Blank lines are skipped but still counted in the line numbers of messages.
        if (!(words >> kind)) continue;
        bool done = false;
        if (kind == "category") {
            std::int64_t state = 0;
            // A missing number leaves the state at 0.
            words >> state;
            screen.categoryCheckHandler(node, state, [&] { done = true; });
        } else if (kind == "file") {
            std::string rest;
            std::getline(words, rest);
            // The last space separates the path from the state, so paths may hold spaces: for "
            // a/b c 1" cut is 6, the path rest.substr(1, 5) is "a/b c" and the state is "1".
            const auto cut = rest.find_last_of(' ');
            const std::string path = rest.substr(1, cut == std::string::npos ? 0 : cut - 1);
            const auto found = byPath.find(path);
            // A line with no space after its path, or a path not in the index, stops the program
            // with status 1.
            if (cut == std::string::npos || found == byPath.end()) {
                std::fprintf(stderr, "check-states: line %d: no record %s\n", lineNumber, path.c_str());
                return 1;
            }
            screen.detailCheckHandler(
                found->second, std::stoll(rest.substr(cut + 1)),
                [&](const FileInformationPtr&, const FileInformationPtr&) { done = true; });
        } else {
            std::fprintf(stderr, "check-states: line %d: unknown command %s\n", lineNumber, kind.c_str());
            return 1;
        }
        // The handlers finish through the main thread, so it is run until the callback sets done,
        // for at most 60 seconds per line.
        if (!platform::dispatch::runMainUntil([&] { return done; }, 60s)) {
            std::fprintf(stderr, "check-states: line %d did not finish\n", lineNumber);
            return 1;
        }
    }
    // The category's line comes first as "."; the std::map then gives the records in path order.
    std::printf("%lld\t.\n", static_cast<long long>(category->state.load()));
    for (const auto& [path, file] : byPath) {
        std::printf("%lld\t%s\n", static_cast<long long>(file->state.load()), path.c_str());
    }
    return 0;
}
