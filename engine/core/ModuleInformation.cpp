#include "engine/core/ModuleInformation.h"

#include <algorithm>
#include <optional>

#include "engine/core/CategoryInfomationKind.h"
#include "engine/core/LogService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/PropertyList.h"

namespace kelvra {

using platform::foundation::PropertyList;
using platform::foundation::URL;

namespace {

void logCatalogue(const std::string& text) {
    LogService::shard().log(LogService::LogLevel::Info, "Feature catalogue: " + text);
}

std::optional<std::int64_t> integerOf(const PropertyList& dict, const char* key) {
    const PropertyList* value = dict.get(key);
    return value ? value->integer() : std::nullopt;
}

std::optional<std::string> textOf(const PropertyList& dict, const char* key) {
    const PropertyList* value = dict.get(key);
    // A key that holds something other than a text counts as missing.
    if (value == nullptr || value->string() == nullptr) return std::nullopt;
    return *value->string();
}

// The array under `key`, or an empty one when it is missing or no array.
const PropertyList::Array& arrayOf(const PropertyList& dict, const char* key) {
    // One static empty array, so the reference returned for a missing key stays valid.
    static const PropertyList::Array empty;
    const PropertyList* value = dict.get(key);
    return value && value->array() ? *value->array() : empty;
}

std::int64_t kindOf(const std::string& type) {
    if (type == "SystemCache") return static_cast<std::int64_t>(CategoryInfomationKind::SystemCache);
    if (type == "EmailAttachment") return static_cast<std::int64_t>(CategoryInfomationKind::EmailAttachment);
    // Any type text other than the two named, for instance a misspelled one, becomes Common.
    return static_cast<std::int64_t>(CategoryInfomationKind::Common);
}

template <typename Ptr>
void sortByFinderID(std::vector<Ptr>& records) {
    // Stable, so records with equal finderIDs keep their catalogue order.
    std::stable_sort(records.begin(), records.end(),
                     [](const Ptr& a, const Ptr& b) { return a->finderID() < b->finderID(); });
}

// System folders ("file:///Library/...") move under KELVRA_ROOT when it is set, so a test's fixture
// tree stands in for them; home folders were expanded before and stay where they are.
std::string underRootPrefix(const std::string& text) {
    static const std::string filePrefix = "file://";
    const std::string prefix = platform::foundation::KnownLocations::rootPrefix();
    if (prefix.empty() || prefix == "/" || text.rfind(filePrefix + "/", 0) != 0) return text;
    const std::string encodedHome =
        URL::percentEncodePath(platform::foundation::KnownLocations::home()) + "/";
    const std::string path = text.substr(filePrefix.size());
    // The home is compared percent-encoded because updateModuleURL wrote it that way.
    if (path.rfind(encodedHome, 0) == 0) return text;
    return filePrefix + URL::percentEncodePath(prefix) + path;
}

std::vector<URL> readURLs(const PropertyList& category) {
    std::vector<URL> urls;
    for (const PropertyList& entry : arrayOf(category, "urls")) {
        // An entry that is not a dictionary is treated as one with no "url" text.
        const auto text = entry.isDictionary() ? textOf(entry, "url") : std::nullopt;
        if (!text) {
            logCatalogue("skipped a url entry without a \"url\" text");
            continue;
        }
        // An unparsable text designates nothing: it must never become the working folder.
        if (auto url = URL::parse(underRootPrefix(ModuleInformation::updateModuleURL(*text)))) {
            urls.push_back(std::move(*url));
        } else {
            logCatalogue("skipped an unparsable url " + *text);
        }
    }
    return urls;
}

CategoryInformationPtr readCategory(const PropertyList& entry, const FeatureInformationPtr& feature) {
    const auto finder = integerOf(entry, "finder");
    const auto status = integerOf(entry, "status");
    const auto title = textOf(entry, "title");
    const auto image = textOf(entry, "image");
    const auto description = textOf(entry, "description");
    const auto type = textOf(entry, "type");
    // All six keys must be present with the right type; a dropped category only leaves its feature
    // with fewer categories.
    if (!entry.isDictionary() || !finder || !status || !title || !image || !description || !type) {
        logCatalogue("skipped a category of feature " + feature->title + " that lacks a required key");
        return nullptr;
    }
    // Each category starts with no files; its kind comes from kindOf and its URLs from readURLs.
    return std::make_shared<CategoryInformation>(
        *status, *finder, *title, *image, 0, *description, kindOf(*type), readURLs(entry),
        std::vector<FileInformationPtr>{}, feature, std::any(), 0, false);
}

CategoryInformationPtr makeSpecialCategory(const std::string& title, std::int64_t finderID,
                                           CategoryInfomationKind kind,
                                           const FeatureInformationPtr& feature) {
    return std::make_shared<CategoryInformation>(
        0, finderID, title, "", 0, "", static_cast<std::int64_t>(kind), std::vector<URL>{},
        std::vector<FileInformationPtr>{}, feature, std::any(), 0, false);
}

FeatureInformationPtr readFeature(const PropertyList& entry, const ModuleInformationPtr& module) {
    const auto finder = integerOf(entry, "finder");
    const auto status = integerOf(entry, "status");
    const auto image = textOf(entry, "image");
    const auto title = textOf(entry, "title");
    const auto description = textOf(entry, "description");
    if (!entry.isDictionary() || !finder || !status || !image || !title || !description) {
        logCatalogue("skipped a feature of module " + module->title + " that lacks a required key");
        return nullptr;
    }
    // The feature is made first because each category it reads holds a pointer to it.
    auto feature =
        std::make_shared<FeatureInformation>(*finder, *status, *image, *title, *description,
                                             std::vector<CategoryInformationPtr>{}, module, std::any());
    std::vector<CategoryInformationPtr> categories;
    for (const PropertyList& categoryEntry : arrayOf(entry, "category")) {
        if (auto category = readCategory(categoryEntry, feature)) categories.push_back(std::move(category));
    }
    // Sorted before the type is looked at, so the children placed under "All" are in finderID
    // order.
    sortByFinderID(categories);

    const std::string type = textOf(entry, "type").value_or("");
    // The type text is compared exactly; any other type, or none, keeps the categories read from
    // the entry as they are.
    if (type == "LaregeAndOldFiles") {
        auto all = makeSpecialCategory("All", 0, CategoryInfomationKind::LargeAndOldFileAllSet, feature);
        // Under the single "All" category the read categories become level 1 children.
        for (auto& child : categories) child->levelInt = 1;
        all->childrenCateogry = std::move(categories);
        feature->categoryInfo = {all};
    } else if (type == "Uninstaller") {
        // For this type the categories read from the entry are not kept: "All", "Unused" and
        // "Leftovers" get finderIDs 0, 1 and 2, each with an empty children list.
        int position = 0;
        for (const char* title : {"All", "Unused", "Leftovers"}) {
            auto category = makeSpecialCategory(title, position++, CategoryInfomationKind::App, feature);
            category->childrenCateogry = std::vector<CategoryInformationPtr>{};
            feature->categoryInfo.push_back(std::move(category));
        }
    } else {
        feature->categoryInfo = std::move(categories);
    }
    return feature;
}

ModuleInformationPtr readModule(const PropertyList& entry, CatalogueReport* report) {
    const auto finder = integerOf(entry, "finder");
    const auto title = textOf(entry, "title");
    const auto image = textOf(entry, "image");
    const auto description = textOf(entry, "description");
    const auto version = textOf(entry, "version");
    const auto type = textOf(entry, "type");
    // The features sit under the key "module", and a value there that is not an array drops the
    // whole module.
    const PropertyList* features = entry.get("module");
    if (!entry.isDictionary() || !finder || !title || !image || !description || !version || !type ||
        !features || !features->isArray()) {
        logCatalogue("skipped a module that lacks a required key");
        // The finder may itself be missing, in which case an empty value is recorded.
        if (report) report->skippedModules.push_back(finder);
        return nullptr;
    }
    auto module = std::make_shared<ModuleInformation>(*finder, *title, *type, *image, *description, *version,
                                                      std::vector<FeatureInformationPtr>{});
    // The position counts every entry, skipped ones too, so it is the catalogue index. For entries
    // [ok, bad, bad], position 1 is recorded.
    std::size_t position = 0;
    for (const PropertyList& featureEntry : *features->array()) {
        if (auto feature = readFeature(featureEntry, module)) {
            module->featureInfo.push_back(std::move(feature));
        } else if (report) {
            // try_emplace keeps only the first skipped position for each module.
            report->firstSkippedFeature.try_emplace(*finder, position);
        }
        ++position;
    }
    return module;
}

}  // namespace

std::vector<ModuleInformationPtr> ModuleInformation::getModule(const std::string& moduleFile) {
    return getModule(moduleFile, nullptr);
}

std::vector<ModuleInformationPtr> ModuleInformation::getModule(const std::string& moduleFile,
                                                               CatalogueReport* report) {
    std::vector<ModuleInformationPtr> modules;
    const auto catalogue = PropertyList::readFile(moduleFile);
    if (!catalogue || !catalogue->isDictionary()) {
        logCatalogue("cannot read " + moduleFile);
        if (report) report->unreadable = true;
        return modules;
    }
    // The dictionary's keys are not used; only its values are read as modules.
    for (const auto& [key, entry] : *catalogue->dictionary()) {
        if (auto module = readModule(entry, report)) modules.push_back(std::move(module));
    }
    // Stable, so modules with equal finderIDs keep the dictionary's order.
    std::stable_sort(modules.begin(), modules.end(),
                     [](const ModuleInformationPtr& a, const ModuleInformationPtr& b) {
                         return a->finderID < b->finderID;
                     });
    return modules;
}

std::vector<ModuleInformationPtr> ModuleInformation::getModule() {
    return getModule(nullptr);
}

std::vector<ModuleInformationPtr> ModuleInformation::getModule(CatalogueReport* report) {
    const auto path = platform::foundation::Bundle::main().resourcePath("Feature", "plist");
    if (!path) {
        logCatalogue("the main bundle has no Feature.plist");
        if (report) report->unreadable = true;
        return {};
    }
    return getModule(*path, report);
}

std::string ModuleInformation::updateModuleURL(const std::string& text) {
    using platform::foundation::KnownLocations;
    static const std::string pattern = "file://~/";
    const auto folderURL = [](std::string folder) {
        if (folder == "/") folder.clear();
        return "file://" + URL::percentEncodePath(folder) + "/";
    };
    // The cache and data rules follow the user's XDG folders, which need not lie under the home.
    const std::pair<std::string, std::string> rules[] = {
        {pattern + ".cache/", folderURL(KnownLocations::caches())},
        {pattern + ".local/share/", folderURL(KnownLocations::applicationSupport())},
        {pattern, folderURL(KnownLocations::home())},
    };
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, from)) {
        out.append(text, from, at - from);
        for (const auto& [prefix, replacement] : rules) {
            if (text.compare(at, prefix.size(), prefix) == 0) {
                out += replacement;
                from = at + prefix.size();
                break;
            }
        }
    }
    // Copies what follows the last match, or the whole text when there is no match.
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace kelvra
