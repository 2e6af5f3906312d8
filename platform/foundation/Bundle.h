#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/PropertyList.h"

namespace platform::foundation {

// A bundle-shaped folder: <root>/Contents/{Info.plist, MacOS, Resources, Frameworks, Library}.
// A cheap handle; copies share the Info.plist read when the handle was made.
class Bundle {
public:
    // The bundle at `root` (the ".app" folder). A folder without Contents/Info.plist gives a bundle
    // with no Info values whose resources are looked up under <root>/Contents/Resources.
    explicit Bundle(const std::string& root);

    // The bundle the running program lies in, found from /proc/self/exe: the nearest folder above
    // the executable that is named "Contents" and holds an Info.plist. A program outside any bundle
    // gets a bundle rooted at its own folder.
    static Bundle main();
    // Points main() at another bundle root; the empty text restores detection.
    static void setMainBundleRootForTesting(const std::string& root);
    // Changes whenever main() is pointed at another root, so readers that keep what they read from
    // the main bundle know when to look again.
    static std::uint64_t mainRootGeneration();

    const std::string& bundlePath() const;
    std::string contentsPath() const;
    std::string resourcesDirectory() const;
    std::string frameworksDirectory() const;
    std::string executableDirectory() const;

    const PropertyList::Dictionary& infoDictionary() const;
    const PropertyList* infoValue(const std::string& key) const;
    // The Info value under `key` when it is a text.
    std::optional<std::string> infoString(const std::string& key) const;
    // CFBundleIdentifier, or "" when the bundle has none.
    std::string bundleIdentifier() const;
    // CFBundleVersion, or "" when the bundle has none.
    std::string bundleVersion() const;

    // Path of the resource "<name>.<type>" (type may be empty) in Resources or its Base/en
    // localisation folders; nothing when no such file exists.
    std::optional<std::string> resourcePath(const std::string& name, const std::string& type) const;

private:
    struct State;
    std::shared_ptr<const State> state_;
};

}  // namespace platform::foundation
