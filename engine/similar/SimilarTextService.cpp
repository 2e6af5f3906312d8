/*
 * Collects the text of word-processor and PDF files under the chosen paths and feeds it to a
 * size-based comparison stage. scanProAPISimilar expands the scan paths into items and starts one
 * global-queue task per item. Each task either adds one qualifying file or walks a folder, adding
 * each match to the shared TextScan through the serial queue, and then calls finish exactly once.
 * The call that brings the finished count to the item count starts getText, which extracts text by
 * extension (docx through the ZIP archive and a regex, PDF through poppler). getText passes the
 * table to the optional gathered observer, runs compare, and then delivers done on the serial
 * queue.
 */
#include "engine/similar/SimilarTextService.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include "Zerade/Zip/ZipFile.h"
#include "engine/core/LogService.h"
#include "engine/core/StringExtension.h"
#include "engine/core/URLResourceValues.h"
#include "engine/core/Zlib.h"
#include "engine/similar/SimilarScanService.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/DirectoryEnumerator.h"
#include "threading/SerialGCDService.h"

namespace kelvra {

using platform::foundation::DirectoryEnumerator;
using platform::foundation::EnumerationOptions;
using platform::foundation::URL;

namespace {

// Shared by every step of one scan; the table and count are touched only on the serial queue.
struct TextScan {
    // The expanded scan items; their count is the target that finished must reach before text
    // extraction starts.
    std::vector<URL> items;
    // Qualifying files keyed by their path extension with case kept, so "PDF" and "pdf" are
    // separate keys; getText later picks keys by substring.
    std::map<std::string, std::vector<URL>> extensions;
    // Raised only inside guardedMerge on dispatch; each item adds exactly one, either from its
    // regular-file branch or at the end of folderEnum.
    std::size_t finished = 0;
    FeatureInformationPtr featureInfo;
    SimilarTextService::DoneCallback done;
    SimilarTextService::SerialQueue dispatch;
    // Optional observer that receives the extracted text table before the comparison runs.
    std::function<void(const SimilarTextService::TextTable&)> gathered;
};

// Installs a no-op poppler debug and error handler; the function-local static makes this happen
// once, even when several getPDFText calls run concurrently.
void silencePoppler() {
    static const bool silenced = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)silenced;
}

// Counts components the way the scan depth rule expects, with a leading "/" counted as one.
// Example: "/home/ann" gives 1 for the root plus "home" and "ann", so 3; "/home/ann/" and
// "/home//ann" also give 3; "" gives 0.
std::size_t pathComponentCount(const std::string& path) {
    std::size_t count = path.rfind('/', 0) == 0 ? 1 : 0;  // the leading "/" is a component
    std::size_t at = 0;
    while (at < path.size()) {
        while (at < path.size() && path[at] == '/') ++at;
        if (at == path.size()) break;
        ++count;
        while (at < path.size() && path[at] != '/') ++at;
    }
    return count;
}

// The text in the platform's Unicode string encoding, UTF-16 with a byte-order mark.
std::vector<std::uint8_t> utf16(const std::string& text) {
    // Converts UTF-8 into UTF-16 code units; a character outside the basic plane becomes two
    // units, each written separately below.
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
    // 0xFF 0xFE is the little-endian byte-order mark, and every unit then goes low byte first.
    // Example: "A" (U+0041) becomes FF FE 41 00.
    std::vector<std::uint8_t> bytes{0xFF, 0xFE};
    for (int32_t i = 0; i < unicode.length(); ++i) {
        const char16_t unit = unicode.charAt(i);
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// The comparison is not built: the compressed sizes it would start from are computed and dropped.
void compare(const SimilarTextService::TextTable& texts) {
    // Keys are positions in `ordered`. For n = 4 the pair (1, 3) is key 1*4+3 = 7, and each pair
    // with i < k gets its own key.
    std::map<std::string, std::size_t> single;
    std::map<std::size_t, std::size_t> pairs;
    std::vector<std::pair<std::string, const std::string*>> ordered;
    for (const auto& [url, text] : texts) {
        // A text whose gzip fails gets no size entry but still joins `ordered`, so pair positions
        // cover every text.
        if (auto packed = data::gzipped(utf16(text))) single[url.path()] = packed->size();
        ordered.emplace_back(url.path(), &text);
    }
    // Sorts paths in descending order, so position i always precedes k in this order and each pair
    // concatenates ordered[i] followed by ordered[k].
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    const std::size_t n = ordered.size();
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = i + 1; k < n; ++k)
            if (auto packed = data::gzipped(utf16(*ordered[i].second + *ordered[k].second)))
                pairs[i * n + k] = packed->size();
}

// The callback runs through guardedMerge on the scan's serial queue. The lambda holds the
// TextScan, keeping it alive until done has run; the total passed is always 0.
void deliverDone(const std::shared_ptr<TextScan>& scan) {
    SimilarScanService::guardedMerge(scan->dispatch, [scan] {
        if (scan->done) scan->done(scan->featureInfo, 0);
    });
}

// Runs on a global queue after the last item finished; the texts come from extensions, in key
// order.
void getText(const std::shared_ptr<TextScan>& scan) {
    SimilarTextService::TextTable texts;
    for (const auto& [extension, urls] : scan->extensions) {
        // Substring tests: any extension containing "docx" or "pdf" counts, upper-case ones do
        // not, and other qualifying kinds (doc, txt, rtf) produce no text.
        if (extension.find("docx") != std::string::npos) {
            for (const auto& url : urls) {
                // Skips files whose name begins with "~$", the owner files word processors leave
                // beside an open document.
                if (url.path().find("/~$") != std::string::npos) continue;
                std::string text = SimilarTextService::getDocxText(url);
                // Empty results are left out, so unreadable or text-free files never enter the
                // table. A URL listed twice keeps one entry.
                if (!text.empty()) texts[url] = std::move(text);
            }
        } else if (extension.find("pdf") != std::string::npos) {
            for (const auto& url : urls) {
                std::string text = SimilarTextService::getPDFText(url);
                if (!text.empty()) texts[url] = std::move(text);
            }
        }
    }
    // The observer runs on this global-queue thread, before compare and before done.
    if (scan->gathered) scan->gathered(texts);
    // The table is moved into a new global task; done is delivered only after compare returns.
    platform::dispatch::globalQueue()->async([scan, texts = std::move(texts)] {
        compare(texts);
        deliverDone(scan);
    });
}

// Several global tasks add at once, so every append goes through the serial queue.
void addToPath(const std::shared_ptr<TextScan>& scan, const URL& file) {
    SimilarScanService::guardedMerge(
        scan->dispatch, [scan, file] { scan->extensions[file.pathExtension()].push_back(file); });
}

// Only the call that makes the count equal items.size() starts extraction, and it does so on a
// global queue so the serial queue is not held during file parsing.
void finish(const std::shared_ptr<TextScan>& scan) {
    SimilarScanService::guardedMerge(scan->dispatch, [scan] {
        if (++scan->finished == scan->items.size())
            platform::dispatch::globalQueue()->async([scan] { getText(scan); });
    });
}

// Recursive walk skipping hidden entries and package contents. A path the enumerator cannot open
// adds nothing but still counts as finished.
void folderEnum(const std::shared_ptr<TextScan>& scan, const URL& folder) {
    DirectoryEnumerator walk(folder.path(),
                             EnumerationOptions::SkipHidden | EnumerationOptions::SkipPackageContents);
    if (walk.isOpen()) {
        while (const auto* entry = walk.next()) {
            // Each entry's URL keeps its directory flag, and its extension is tested like a
            // file's.
            const URL url = URL::fileURL(entry->path, entry->isDirectory());
            if (SimilarTextService::qualifies(url.pathExtension())) addToPath(scan, url);
        }
    }
    finish(scan);
}

}  // namespace

// Version gating uses the inherited isProVersion; the remaining arguments pass through unchanged
// with no gathered observer.
void SimilarTextService::scanSimilar(const std::vector<URL>& scanPaths,
                                     const FeatureInformationPtr& featureInfo, const std::string& version,
                                     std::int64_t thresholdValue, ProgressCallback progress,
                                     ShowPercentCallback showPercent, SingleDoneCallback singleDone,
                                     DoneCallback done, const SerialQueue& dispatch,
                                     platform::dispatch::QoS qosClass) {
    if (!isProVersion(version)) return;
    scanProAPISimilar(scanPaths, featureInfo, thresholdValue, std::move(progress), std::move(showPercent),
                      std::move(singleDone), std::move(done), dispatch, qosClass);
}

void SimilarTextService::scanProAPISimilar(const std::vector<URL>& scanPaths,
                                           const FeatureInformationPtr& featureInfo, std::int64_t,
                                           ProgressCallback, ShowPercentCallback, SingleDoneCallback,
                                           DoneCallback done, const SerialQueue& dispatch,
                                           platform::dispatch::QoS,
                                           std::function<void(const TextTable&)> gathered) {
    // featureInfo must not be null, since it is dereferenced before anything else.
    if (scanStatus(featureInfo->finderID) == static_cast<std::int64_t>(ScanState::start)) {
        LogService::shard().log(LogService::LogLevel::Info, "SimilarTextScanService Scanning");
        return;
    }
    // Every task captures this shared state, so it lives until the last task and the done delivery
    // finish.
    auto scan = std::make_shared<TextScan>();
    scan->items = itemList(scanPaths);
    scan->featureInfo = featureInfo;
    scan->done = std::move(done);
    scan->dispatch = dispatch;
    scan->gathered = std::move(gathered);
    // With no items finish would never reach its target, so done is delivered directly.
    if (scan->items.empty()) {
        deliverDone(scan);
        return;
    }
    for (const auto& item : scan->items) {
        // One task per item; these run concurrently on the global queue.
        platform::dispatch::globalQueue()->async([scan, item] {
            // A path whose values cannot be read takes the folder branch, where an unopenable path
            // simply finishes.
            const auto values = URLResourceValues::read(item.path(), {URLResourceKey::IsRegularFile});
            // An unknown file type counts as not regular.
            if (values && values->isRegularFile.value_or(false)) {
                if (qualifies(item.pathExtension())) addToPath(scan, item);
                finish(scan);
            } else {
                folderEnum(scan, item);
            }
        });
    }
}

// Example: "/home" (2 components) expands to its visible children, files and folders alike, while
// "/home/ann/Docs" (4) is kept whole.
std::vector<URL> SimilarTextService::itemList(const std::vector<URL>& scanPaths) {
    std::vector<URL> items;
    for (const auto& url : scanPaths) {
        if (pathComponentCount(url.path()) > 3) {
            items.push_back(url);
            continue;
        }
        DirectoryEnumerator children(url.path(), EnumerationOptions::DirectChildrenOnly |
                                                     EnumerationOptions::SkipHidden |
                                                     EnumerationOptions::SkipPackageContents);
        // A shallow path the enumerator cannot open contributes no items at all.
        if (!children.isOpen()) continue;
        while (const auto* entry = children.next())
            items.push_back(URL::fileURL(entry->path, entry->isDirectory()));
    }
    return items;
}

// Substring tests, so "docx" also matches the "doc" kind and "mypdfs" qualifies, but "PDF" does
// not.
bool SimilarTextService::qualifies(const std::string& extension) {
    for (const char* kind : {"docx", "doc", "pdf", "txt", "rtf"})
        if (extension.find(kind) != std::string::npos) return true;
    return false;
}

// Opening the archive throws on failure; the error text is logged directly after the fixed message
// and the file yields "". Every entry whose name contains "document.xml" is parsed, and their
// texts are joined with no separator.
std::string SimilarTextService::getDocxText(const URL& url) {
    std::shared_ptr<zerade::ZipFile> archive;
    try {
        archive = zerade::ZipFile::open(url.path());
    } catch (const std::exception& error) {
        LogService::shard().log(LogService::LogLevel::Info,
                                std::string("SimilarTextScanService Scanning") + error.what());
        return "";
    }
    std::string result;
    for (const auto& name : archive->filenames()) {
        if (name.find("document.xml") == std::string::npos) continue;
        // A missing entry or one with no runs adds nothing.
        result += parseDocx((*archive)[name]).value_or("");
    }
    return result;
}

std::optional<std::string> SimilarTextService::parseDocx(
    const std::optional<std::vector<std::uint8_t>>& bytes) {
    // Absent bytes give nothing; bytes that do not decode to a string are matched as "" and give
    // "".
    if (!bytes) return std::nullopt;
    const auto text = data::string(*bytes);
    return matches(text.value_or(""));
}

// The pattern is compiled on every call, and a compile or matcher failure yields "". With flags 0
// the "." does not cross line ends, so a run split over lines is not captured, and XML entities
// such as &amp; stay as written. Example: "<w:t>Hi</w:t><w:t xml:space=\"preserve\"> there</w:t>"
// gives "Hi\n there".
std::string SimilarTextService::matches(const std::string& text) {
    // ICU's matcher keeps its backtracking on the heap; a long document.xml cannot exhaust the stack.
    UErrorCode status = U_ZERO_ERROR;
    static const icu::UnicodeString pattern = icu::UnicodeString::fromUTF8("<w:t.*?>(.*?)<\\/w:t>");
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(pattern, 0, status));
    if (U_FAILURE(status) || !compiled) return "";
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return "";
    std::string result;
    bool first = true;
    // Stops at the last match or at the first error; groups gathered so far are kept.
    while (matcher->find(status) && U_SUCCESS(status)) {
        std::string group;
        matcher->group(1, status).toUTF8String(group);
        if (U_FAILURE(status)) break;
        // Newlines go only between groups, never before the first or after the last.
        if (!first) result += '\n';
        result += group;
        first = false;
    }
    return result;
}

// A load failure or a locked (encrypted) document yields "". Pages that cannot be created are
// skipped, and page texts are appended with no separator.
std::string SimilarTextService::getPDFText(const URL& url) {
    // The handler is set before the first load so poppler's diagnostics stay off standard error.
    silencePoppler();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(url.path()));
    if (!document || document->is_locked()) return "";
    std::string result;
    for (int index = 0; index < document->pages(); ++index) {
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page) continue;
        const poppler::byte_array bytes = page->text().to_utf8();
        result.append(bytes.begin(), bytes.end());
    }
    return result;
}

}  // namespace kelvra
