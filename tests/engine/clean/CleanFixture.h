/*
 * Shared helpers for the clean-service tests. record and category build file and category records,
 * setting only the fields the tests vary. Recorder collects every callback of one clean under a
 * single mutex, so the test thread can read them safely once waitForFinish returns. FakeHelper
 * plays the privileged helper: it logs each event number and dictionary, then hands them to a
 * test-supplied script that decides how to answer.
 */
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/clean/CleanServiceProtocol.h"
#include "engine/core/CategoryInformation.h"
#include "engine/core/FileInformation.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ipc/HelperProtocol.h"

namespace cleantest {

using namespace kelvra;

// The URL is marked as a directory exactly when children are given, and the name is the last path
// component, so "b/f/1" gets the name "1"; canDelete defaults to true.
inline FileInformationPtr record(const std::string& path, std::int64_t state, std::int64_t size,
                                 bool canDelete = true, std::vector<FileInformationPtr> children = {},
                                 std::int64_t finderID = 0) {
    return std::make_shared<FileInformation>(
        state, finderID, 0, std::filesystem::path(path).filename().string(), "", size, Date{},
        platform::foundation::URL::fileURL(path, !children.empty()), "", canDelete, false, std::any{},
        std::move(children), nullptr, 1, 0, nullptr);
}

// Every category gets the same fixed title and no URLs; finderID sets its starting identifier,
// which a clean may later renumber.
inline CategoryInformationPtr category(std::int64_t state, std::vector<FileInformationPtr> children,
                                       bool needRemoveCategory = false, std::int64_t finderID = 0) {
    return std::make_shared<CategoryInformation>(
        state, finderID, "category", "", 0, "", 1, std::vector<platform::foundation::URL>{},
        std::move(children), nullptr, std::any{}, 0, needRemoveCategory);
}

// Records every callback of one clean.
class Recorder : public CleanServiceProtocol {
public:
    void allFinish(const std::vector<CategoryInformationPtr>& finishCategory, std::int64_t deleteSize,
                   const std::vector<FileInformationPtr>& errorFiles, int errorStatus,
                   const std::string& errorStr) override {
        std::lock_guard lock(mutex);
        ++finishes;
        categories = finishCategory;
        size = deleteSize;
        errors = errorFiles;
        status = errorStatus;
        text = errorStr;
        // Once any callback arrives on the main thread this stays true, so one such call anywhere
        // in the clean is enough for a test to see it.
        onMainThread = onMainThread || platform::dispatch::isMainThread();
    }
    void progress(std::int64_t, const std::string&) override {}
    void percent(float value) override {
        std::lock_guard lock(mutex);
        percents.push_back(value);
        onMainThread = onMainThread || platform::dispatch::isMainThread();
    }
    // Runs the main dispatch loop until allFinish has been seen or twenty seconds pass, and
    // returns false on timeout, which every test asserts against.
    bool waitForFinish() {
        return platform::dispatch::runMainUntil(
            [this] {
                std::lock_guard lock(mutex);
                return finishes > 0;
            },
            std::chrono::seconds(20));
    }

    std::mutex mutex;
    int finishes = 0;
    std::vector<CategoryInformationPtr> categories;
    // size and status start at -1, so a test can tell a field allFinish never set from a real
    // zero.
    std::int64_t size = -1;
    std::vector<FileInformationPtr> errors;
    int status = -1;
    std::string text;
    std::vector<float> percents;
    bool onMainThread = false;
};

// A helper that records each event and answers with a scripted function.
class FakeHelper : public platform::ipc::HelperProtocol {
public:
    using Script =
        std::function<void(const platform::ipc::Dictionary& dict, platform::ipc::HandleEventReply& reply,
                           platform::ipc::RequestFailed& failed)>;
    explicit FakeHelper(Script script) : script_(std::move(script)) {}
    void getHelperVersion(platform::ipc::VersionReply reply, platform::ipc::RequestFailed) override {
        reply("test");
    }
    void handleEvent(int32_t event, const platform::ipc::Dictionary& eventDict,
                     platform::ipc::HandleEventReply reply, platform::ipc::RequestFailed failed) override {
        {
            std::lock_guard lock(mutex);
            events.push_back(event);
            dicts.push_back(eventDict);
        }
        // The script runs after the lock is released, so it may call reply and failed more than
        // once, or block, without holding up readers of events and dicts.
        script_(eventDict, reply, failed);
    }
    // Uninstall always fails with a fixed text and never replies.
    void uninstall(platform::ipc::UninstallReply, platform::ipc::RequestFailed failed) override {
        failed("no");
    }

    std::mutex mutex;
    std::vector<int32_t> events;
    std::vector<platform::ipc::Dictionary> dicts;

private:
    Script script_;
};

}  // namespace cleantest
