#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/FeatureInformation.h"

namespace kelvra {

// What a catalogue reading skipped. A skipped entry shifts the positions after it, so a caller that
// picks records by position must not trust those positions.
struct CatalogueReport {
    bool unreadable = false;
    // The finderID of each skipped module, nothing when the skipped entry had none.
    std::vector<std::optional<std::int64_t>> skippedModules;
    // Module finderID to the catalogue position of its first skipped feature.
    std::map<std::int64_t, std::size_t> firstSkippedFeature;
};

// One module of the rule catalogue (Feature.plist) with its features.
class ModuleInformation {
public:
    ModuleInformation(std::int64_t finderID, std::string title, std::string type, ImageName image,
                      std::string description, std::string version,
                      std::vector<FeatureInformationPtr> featureInfo)
        : finderID(finderID),
          title(std::move(title)),
          type(std::move(type)),
          image(std::move(image)),
          description(std::move(description)),
          version(std::move(version)),
          featureInfo(std::move(featureInfo)) {}
    ModuleInformation(const ModuleInformation&) = delete;
    ModuleInformation& operator=(const ModuleInformation&) = delete;

    // Reads the catalogue anew into new records, modules sorted by finderID, each feature's
    // categories sorted by finderID. A missing or unreadable file gives an empty list; an entry
    // that lacks a required key (or has it with the wrong type) is skipped; both are logged.
    static std::vector<ModuleInformationPtr> getModule(const std::string& moduleFile);
    // The same, telling `report` (when given) what was skipped.
    static std::vector<ModuleInformationPtr> getModule(const std::string& moduleFile,
                                                       CatalogueReport* report);
    // The main bundle's Feature.plist.
    static std::vector<ModuleInformationPtr> getModule();
    static std::vector<ModuleInformationPtr> getModule(CatalogueReport* report);
    // Every "file://~/" becomes a file URL text of the account's home folder followed by "/";
    // "file://~/.cache/" and "file://~/.local/share/" become the user's cache and data folders
    // ($XDG_CACHE_HOME and $XDG_DATA_HOME when set).
    static std::string updateModuleURL(const std::string& text);

    std::int64_t finderID;
    std::string title;
    std::string type;
    ImageName image;
    std::string description;
    std::string version;
    std::vector<FeatureInformationPtr> featureInfo;
};

}  // namespace kelvra
