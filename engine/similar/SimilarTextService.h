#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FeatureInformation.h"
#include "engine/core/SuperScanService.h"
#include "platform/dispatch/QoS.h"

namespace threadloom {
class SerialGCDService;
}

namespace kelvra {

// Gathers the texts of the word-processor and PDF documents of chosen folders for a comparison of
// documents that is not built yet. No stop; the scan state is read once and never written.
class SimilarTextService : public SuperScanService {
public:
    using DoneCallback = std::function<void(const FeatureInformationPtr& featureInfo, std::int64_t total)>;
    using SerialQueue = std::shared_ptr<threadloom::SerialGCDService>;
    using TextTable = std::map<URL, std::string>;

    // "pro" runs scanProAPISimilar; any other version does nothing.
    static void scanSimilar(const std::vector<URL>& scanPaths, const FeatureInformationPtr& featureInfo,
                            const std::string& version, std::int64_t thresholdValue,
                            ProgressCallback progress, ShowPercentCallback showPercent,
                            SingleDoneCallback singleDone, DoneCallback done, const SerialQueue& dispatch,
                            platform::dispatch::QoS qosClass = platform::dispatch::QoS::Background);

    // Returns at once. While the feature's state is start, logs "SimilarTextScanService Scanning"
    // and does nothing else. Otherwise `done(featureInfo, 0)` comes exactly once, on `dispatch`:
    // after the texts were gathered and the comparison stage ran, or at once for no items.
    // `gathered`, when given, sees the text table first (on a global queue).
    static void scanProAPISimilar(const std::vector<URL>& scanPaths, const FeatureInformationPtr& featureInfo,
                                  std::int64_t thresholdValue, ProgressCallback progress,
                                  ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                  DoneCallback done, const SerialQueue& dispatch,
                                  platform::dispatch::QoS qosClass = platform::dispatch::QoS::Background,
                                  std::function<void(const TextTable&)> gathered = {});

    static std::string getDocxText(const URL& url);
    static std::string getPDFText(const URL& url);
    // "<w:t.*?>(.*?)<\/w:t>" over the text; capture groups joined by newlines.
    static std::string matches(const std::string& text);
    static std::optional<std::string> parseDocx(const std::optional<std::vector<std::uint8_t>>& bytes);
    // Whether a path extension is collected: it holds docx, doc, pdf, txt or rtf, case kept.
    static bool qualifies(const std::string& extension);
    // The scan's items: paths of three or fewer components ("/home/ann" has three) give their
    // visible direct children, deeper paths stand as they are.
    static std::vector<URL> itemList(const std::vector<URL>& scanPaths);
};

}  // namespace kelvra
