// optimization login-items | switch LABEL | memory | mail
// login-items: "service<TAB>label<TAB>word<TAB>systemd|autostart" per switchable service, then
// "app<TAB>path<TAB>label<TAB>word" per grouped service, sorted. switch: switches that service's record
// and prints its new word. memory: "used<TAB>bytes" and "total<TAB>bytes". mail: "success<TAB>message".
#include <algorithm>
#include <any>
#include <chrono>
#include <functional>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/uninstall/FreeUpRamService.h"
#include "engine/uninstall/LoginItemsAndLauchAgentsService.h"
#include "engine/uninstall/OptimizationService.h"
#include "platform/dispatch/Dispatch.h"

using namespace kelvra;

namespace {

// Runs `start` with a completion and pumps the main queue until it has come.
void runToCompletion(const std::function<void(std::function<void()>)>& start) {
    // The completion may set done from a thread other than the one polling it, so both the setter
    // and the predicate take the mutex.
    std::mutex mutex;
    bool done = false;
    start([&] {
        std::lock_guard lock(mutex);
        done = true;
    });
    // Pumps the main queue so that completions posted to it can run, and returns once done is seen
    // or after five minutes, whichever comes first.
    platform::dispatch::runMainUntil(
        [&] {
            std::lock_guard lock(mutex);
            return done;
        },
        std::chrono::minutes(5));
}

CategoryInformationPtr loginItems() {
    // The scan fills this category's children with one record per application, and each of those
    // with its service records, which is the shape the loops in main walk.
    auto category = std::make_shared<CategoryInformation>(1, 4, "Login Item", "", 0, "", 12,
                                                          std::vector<platform::foundation::URL>{},
                                                          std::vector<FileInformationPtr>{}, nullptr, std::any(), 0,
                                                          false);
    runToCompletion([&](std::function<void()> finished) {
        OptimizationService::shard().scanLoginItem(category, std::move(finished));
    });
    return category;
}

std::string wordOf(const FileInformationPtr& record) {
    // The pointer form of any_cast yields null when attachInformation holds no std::string, so
    // such a record prints an empty word instead of throwing.
    const auto* word = std::any_cast<std::string>(&record->attachInformation);
    return word ? *word : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    // With no argument the command is empty, matches no branch, and ends in the usage message with
    // exit 2.
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "login-items" && argc == 2) {
        std::vector<std::string> lines;
        for (const auto& service : LoginItemsAndLauchAgentsService::userServices())
            lines.push_back("service\t" + service.label + "\t" + service.word + "\t" +
                            (service.source == LoginItemsAndLauchAgentsService::Service::Source::Systemd ? "systemd"
                                                                                                         : "autostart"));
        for (const auto& app : loginItems()->childrens)
            for (const auto& service : app->childrens)
                lines.push_back("app\t" + app->url.path() + "\t" + service->title + "\t" + wordOf(service));
        // Sorting whole lines makes the output independent of discovery order; since "app" sorts
        // before "service", every app line comes first.
        std::sort(lines.begin(), lines.end());
        for (const auto& line : lines) std::printf("%s\n", line.c_str());
        return 0;
    }
    if (command == "switch" && argc == 3) {
        // The switch runs on a fresh scan, and only the first service whose title matches, in any
        // application, is switched; later matches are never reached.
        const auto category = loginItems();
        for (const auto& app : category->childrens) {
            for (const auto& service : app->childrens) {
                if (service->title != argv[2]) continue;
                runToCompletion([&](std::function<void()> finished) {
                    OptimizationService::shard().updateLoginItem(service, std::move(finished));
                });
                // The word is read after the completion, so it shows the record as updateLoginItem
                // left it.
                std::printf("%s\n", wordOf(service).c_str());
                return 0;
            }
        }
        std::fprintf(stderr, "no service %s of an installed application\n", argv[2]);
        return 1;
    }
    if (command == "memory" && argc == 2) {
        FreeUpRamService service;
        std::printf("used\t%.0f\ntotal\t%.0f\n", static_cast<double>(service.getMemory()),
                    static_cast<double>(service.getAllMemory()));
        return 0;
    }
    if (command == "mail" && argc == 2) {
        const auto [success, message] = OptimizationService::shard().speedUpMail();
        std::printf("%s\t%s\n", success ? "true" : "false", message.c_str());
        return 0;
    }
    // An unknown command or a wrong argument count for a known one ends here, with exit 2.
    std::fprintf(stderr, "usage: optimization login-items | switch LABEL | memory | mail\n");
    return 2;
}
