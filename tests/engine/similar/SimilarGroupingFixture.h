#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/core/CategoryInformation.h"
#include "engine/core/FeatureInformation.h"
#include "engine/similar/SimilarNode.h"
#include "engine/similar/SimilarScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "threading/SerialGCDService.h"

namespace similartest {

inline std::shared_ptr<threadloom::SerialGCDService> serialQueue() {
    return std::make_shared<threadloom::SerialGCDService>(threadloom::SerialGCDService::GCDQOS::Default);
}

inline kelvra::FeatureInformationPtr makeFeature(std::int64_t finderID) {
    return std::make_shared<kelvra::FeatureInformation>(
        finderID, 0, "", "Similar", "", std::vector<kelvra::CategoryInformationPtr>{}, nullptr, std::any());
}

inline kelvra::CategoryInformationPtr makeAllCategory(const kelvra::FeatureInformationPtr& feature) {
    return std::make_shared<kelvra::CategoryInformation>(
        0, 0, "All", "", 0, "", 1, std::vector<platform::foundation::URL>{},
        std::vector<kelvra::FileInformationPtr>{}, feature, std::any(), 0, false);
}

// Counts the completions of one grouping; they arrive on the serial queue.
struct Completion {
    std::mutex mutex;
    int calls = 0;
    std::int64_t total = -1;

    kelvra::SimilarScanService::DoneCallback callback() {
        return [this](const kelvra::FeatureInformationPtr&, std::int64_t value) {
            std::lock_guard lock(mutex);
            ++calls;
            total = value;
        };
    }
    int count() {
        std::lock_guard lock(mutex);
        return calls;
    }
    // Waits for the first completion, then a little longer so a second one would show.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const bool arrived = platform::dispatch::runMainUntil([this] { return count() > 0; }, limit);
        platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(50));
        return arrived;
    }
};

// Picture files and their records, made in a temporary folder: the file content only gives the
// record a size; fingerprints and samples are chosen by the test.
class PictureSet {
public:
    explicit PictureSet(std::uint64_t seed = 7) : random_(seed) {}

    std::vector<int> randomFingerprint() {
        std::vector<int> bits(36);
        for (int& bit : bits) bit = static_cast<int>(random_() & 1);
        return bits;
    }
    std::vector<int> randomGray() {
        std::vector<int> gray(42);
        for (int& value : gray) value = static_cast<int>(random_() % 255);
        return gray;
    }

    // A file of `size` bytes named `name`.jpg and its record under the key path-without-extension.
    kelvra::SimilarNodePtr add(const std::string& name, std::vector<int> fingerprint, std::vector<int> gray,
                               std::size_t size = 100) {
        const auto path = dir_.write(name + ".jpg", std::string(size, 'x'));
        const std::string key = (dir_.path() / name).string();
        auto node =
            std::make_shared<kelvra::SimilarNode>(platform::foundation::URL::fileURL(path.string(), false),
                                                  key, std::move(fingerprint), gray, gray);
        nodes.push_back(node);
        table[key] = {node->url};
        return node;
    }
    // Unrelated pictures with random fingerprints and samples.
    void addFillers(int count) {
        for (int k = 0; k < count; ++k)
            add("filler" + std::to_string(1000 + k), randomFingerprint(), randomGray());
    }
    std::string path(const std::string& name) const { return (dir_.path() / (name + ".jpg")).string(); }
    const std::filesystem::path& root() const { return dir_.path(); }

    std::vector<kelvra::SimilarNodePtr> nodes;
    kelvra::SimilarScanService::PictureTable table;

private:
    testsupport::TempDir dir_;
    std::mt19937_64 random_;
};

inline std::vector<std::string> childTitles(const kelvra::FileInformationPtr& group) {
    std::vector<std::string> names;
    for (const auto& child : group->childrens) names.push_back(child->url.lastPathComponent());
    return names;
}

}  // namespace similartest
