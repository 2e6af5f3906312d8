#pragma once

#include "engine/core/FeatureInformation.h"
#include "engine/core/ModuleInformation.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// The engine records of the features, each picked out of the rule catalogue by its position
// [module][feature]; every field comes from a reading of its own, so no two fields share a record.
// A position the catalogue lacks (or that follows a skipped entry, which shifts positions) leaves its
// field empty, with one logged error; never another position's record. Copies share the records.
// Built once; read-only afterwards.
struct FeatureModuleInfo {
    // Built on first use, once even when several threads arrive together.
    static FeatureModuleInfo& shared();

    // Reads the main bundle's catalogue.
    FeatureModuleInfo();
    explicit FeatureModuleInfo(const std::string& moduleFile);

    kelvra::FeatureInformationPtr systemJunkModule;        // [1][0]
    kelvra::FeatureInformationPtr iPhotoJunkModule;        // [1][1]
    kelvra::FeatureInformationPtr mailTrashModule;         // [1][2]
    kelvra::FeatureInformationPtr similarPhotoModule;      // [1][3]
    kelvra::FeatureInformationPtr itunesJunkModule;        // [1][4]
    kelvra::FeatureInformationPtr trashBinModule;          // [1][5]
    kelvra::FeatureInformationPtr largeAndOldFilesModule;  // [1][6]
    kelvra::FeatureInformationPtr duplicateFinderModule;   // [1][7]
    kelvra::FeatureInformationPtr localicationModule;      // [1][8]
    kelvra::FeatureInformationPtr uninstallerModuleInfo;   // [2][0]
    kelvra::FeatureInformationPtr privacyModuleInfo;       // [2][2]
    kelvra::FeatureInformationPtr maintenance;             // [2][1]
    kelvra::FeatureInformationPtr optimization;            // [2][8]

    // Catalogue readings made by registries in this process so far.
    static int readingCount();

    // The feature at [module][feature] of one reading, or null (logged) when the reading lacks it or
    // skipped an entry that shifts it.
    static kelvra::FeatureInformationPtr pick(const std::vector<kelvra::ModuleInformationPtr>& modules,
                                              const kelvra::CatalogueReport& report, std::size_t module,
                                              std::size_t feature);

private:
    void build(const std::string* moduleFile);

    // A feature's link to its module is weak: each reading's module list stays alive here.
    std::vector<std::shared_ptr<const std::vector<kelvra::ModuleInformationPtr>>> readings_;
};
