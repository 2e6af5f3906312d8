/*
 * Builds the registry of feature records by reading the rule catalogue once per field and taking
 * the record at a fixed [module][feature] position. build() reads either the bundled catalogue or
 * a given file. It keeps each reading alive in readings_ and counts it in a process-wide counter.
 * pick() refuses a position that the reading's report shows may have shifted. shared() returns a
 * function static built on its first call.
 */
#include "Service/ScanService/RootScanService/FeatureModuleInfo.h"

#include "Util/LogService.h"

namespace {

// Counts readings over every registry, shared and file-built alike. It is atomic so that
// registries built on different threads count correctly.
std::atomic<int> readings{0};

}  // namespace

FeatureModuleInfo& FeatureModuleInfo::shared() {
    // A function-local static: the language initialises it once, even when several threads call at
    // the same time.
    static FeatureModuleInfo instance;
    return instance;
}

FeatureModuleInfo::FeatureModuleInfo() {
    build(nullptr);
}

FeatureModuleInfo::FeatureModuleInfo(const std::string& moduleFile) {
    build(&moduleFile);
}

int FeatureModuleInfo::readingCount() {
    return readings.load();
}

kelvra::FeatureInformationPtr FeatureModuleInfo::pick(
    const std::vector<kelvra::ModuleInformationPtr>& modules, const kelvra::CatalogueReport& report,
    std::size_t module, std::size_t feature) {
    auto missing = [&](const char* why) {
        LOG_ERROR("Feature catalogue has no usable record at [{}][{}]: {}", module, feature, why);
        return kelvra::FeatureInformationPtr();
    };
    if (report.unreadable) {
        return missing("the catalogue cannot be read");
    }
    if (module >= modules.size()) {
        return missing("too few modules");
    }
    const auto& chosen = modules[module];
    // Modules are ordered by finderID: a skipped one with a smaller (or unknown) finderID would
    // have stood before this one.
    for (const auto& skipped : report.skippedModules) {
        // A skipped module with an unknown (null) finderID also refuses, since its place cannot be
        // ruled out. Choosing finderID 5 fails when a skipped module has finderID 3 or 5, but not
        // when it has finderID 9.
        if (!skipped || *skipped <= chosen->finderID) {
            return missing("a module before it was skipped");
        }
    }
    const auto skippedFeature = report.firstSkippedFeature.find(chosen->finderID);
    // Any position at or past the module's first skipped feature may have moved. A first skip at 4
    // refuses features 4 and up and keeps 0 to 3.
    if (skippedFeature != report.firstSkippedFeature.end() && skippedFeature->second <= feature) {
        return missing("a feature before it was skipped");
    }
    if (feature >= chosen->featureInfo.size()) {
        return missing("too few features in the module");
    }
    return chosen->featureInfo[feature];
}

void FeatureModuleInfo::build(const std::string* moduleFile) {
    auto field = [&](std::size_t module, std::size_t feature) {
        kelvra::CatalogueReport report;
        // A new reading for every field. It is held by a shared pointer so readings_ keeps its
        // modules alive, since features link to them only weakly.
        auto modules = std::make_shared<const std::vector<kelvra::ModuleInformationPtr>>(
            moduleFile ? kelvra::ModuleInformation::getModule(*moduleFile, &report)
                       : kelvra::ModuleInformation::getModule(&report));
        ++readings;
        readings_.push_back(modules);
        return pick(*modules, report, module, feature);
    };
    // Every call reads the catalogue on its own, so the order of these assignments does not
    // matter. The [2][2] field is read before [2][1] without effect.
    systemJunkModule = field(1, 0);
    iPhotoJunkModule = field(1, 1);
    mailTrashModule = field(1, 2);
    similarPhotoModule = field(1, 3);
    itunesJunkModule = field(1, 4);
    trashBinModule = field(1, 5);
    largeAndOldFilesModule = field(1, 6);
    duplicateFinderModule = field(1, 7);
    localicationModule = field(1, 8);
    uninstallerModuleInfo = field(2, 0);
    privacyModuleInfo = field(2, 2);
    maintenance = field(2, 1);
    optimization = field(2, 8);
}
