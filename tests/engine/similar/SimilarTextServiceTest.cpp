/*
 * Covers the text-similarity service: pulling run text from Word document XML, deciding which
 * extensions qualify and gathering texts from a folder tree. `writeZip` and `writeDocx` build
 * minimal stored ZIP archives, and `writePdf` builds small PDFs with a correct cross-reference
 * table, so real parsers accept them. `TextRun` counts done calls under a mutex, because they
 * arrive from the scan's queue. The scans use their own finder IDs, and a status set to start by
 * hand is put back to end.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>

#include "PictureFiles.h"
#include "SimilarGroupingFixture.h"
#include "TempDir.h"
#include "engine/core/LogService.h"
#include "engine/core/SuperScanService.h"
#include "engine/similar/SimilarTextService.h"

using kelvra::SimilarTextService;
using kelvra::SuperScanService;
using platform::foundation::URL;
using namespace similartest;

namespace {

// Writes the low `bytes` bytes of `value`, least significant first, as ZIP fields need.
void appendLittle(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int k = 0; k < bytes; ++k) out.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// A ZIP archive of stored entries.
void writeZip(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    // Local headers and file data go to `out`. The matching central directory records build up in
    // `central` and are appended after all the data.
    std::vector<std::uint8_t> out, central;
    for (const auto& [name, content] : entries) {
        // CRC-32 of the uncompressed content from zlib; stored entries need it in both header
        // kinds.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
        // Taken before the header is written, so the central record points at this entry's local
        // header.
        const auto offset = static_cast<std::uint32_t>(out.size());
        appendLittle(out, 0x04034b50, 4);
        appendLittle(out, 20, 2);
        appendLittle(out, 0, 2);
        // Method 0 is stored, so compressed and uncompressed sizes below are both the content
        // length.
        appendLittle(out, 0, 2);  // stored
        appendLittle(out, 0, 4);
        appendLittle(out, crc, 4);
        appendLittle(out, static_cast<std::uint32_t>(content.size()), 4);
        appendLittle(out, static_cast<std::uint32_t>(content.size()), 4);
        appendLittle(out, static_cast<std::uint32_t>(name.size()), 2);
        appendLittle(out, 0, 2);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), content.begin(), content.end());
        appendLittle(central, 0x02014b50, 4);
        appendLittle(central, 20, 2);
        appendLittle(central, 20, 2);
        appendLittle(central, 0, 2);
        appendLittle(central, 0, 2);
        appendLittle(central, 0, 4);
        appendLittle(central, crc, 4);
        appendLittle(central, static_cast<std::uint32_t>(content.size()), 4);
        appendLittle(central, static_cast<std::uint32_t>(content.size()), 4);
        appendLittle(central, static_cast<std::uint32_t>(name.size()), 2);
        appendLittle(central, 0, 2);
        appendLittle(central, 0, 2);
        appendLittle(central, 0, 2);
        appendLittle(central, 0, 2);
        appendLittle(central, 0, 4);
        appendLittle(central, offset, 4);
        central.insert(central.end(), name.begin(), name.end());
    }
    // The central directory starts where the last entry's data ends; the end record stores this
    // offset and the directory's size.
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    appendLittle(out, 0x06054b50, 4);
    appendLittle(out, 0, 2);
    appendLittle(out, 0, 2);
    // Entries on this disk and in total are the same, since the archive is a single part.
    appendLittle(out, static_cast<std::uint32_t>(entries.size()), 2);
    appendLittle(out, static_cast<std::uint32_t>(entries.size()), 2);
    appendLittle(out, static_cast<std::uint32_t>(central.size()), 4);
    appendLittle(out, centralOffset, 4);
    appendLittle(out, 0, 2);
    writeFile(path, out);
}

// The three parts of a minimal Word archive; only document.xml carries text.
void writeDocx(const std::string& path, const std::string& body) {
    writeZip(path, {{"[Content_Types].xml", "<Types/>"},
                    {"word/document.xml", "<w:document><w:body>" + body + "</w:body></w:document>"},
                    {"word/_rels/document.xml.rels", "<Relationships/>"}});
}

// A PDF whose pages show the given texts; an empty text is a blank page.
void writePdf(const std::string& path, const std::vector<std::string>& pages) {
    // Objects 1 to 3 are the catalog, the page tree and the font. Page k is object 4 + 2k and its
    // content stream is 5 + 2k, so three pages use 4/5, 6/7 and 8/9.
    std::vector<std::string> objects;
    std::string kids;
    const int first = 4;
    for (std::size_t k = 0; k < pages.size(); ++k) kids += std::to_string(first + 2 * k) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
    objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    for (std::size_t k = 0; k < pages.size(); ++k) {
        // Page text goes inside PDF string parentheses as is, so callers pass plain words. An
        // empty text gives an empty stream, which is a blank page.
        const std::string stream = pages[k].empty() ? "" : "BT /F1 24 Tf 72 700 Td (" + pages[k] + ") Tj ET";
        objects.push_back(
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
            "/Contents " +
            std::to_string(first + 2 * k + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream +
                          "\nendstream");
    }
    std::ostringstream pdf;
    pdf << "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        // Each object's byte offset is recorded before it is written; the xref table lists these
        // in object order.
        offsets.push_back(static_cast<std::size_t>(pdf.tellp()));
        pdf << (k + 1) << " 0 obj\n" << objects[k] << "\nendobj\n";
    }
    const auto xref = static_cast<std::size_t>(pdf.tellp());
    // Entry 0 is the required free entry, so the table has one more entry than there are objects.
    pdf << "xref\n0 " << objects.size() + 1 << "\n0000000000 65535 f \n";
    for (std::size_t offset : offsets) {
        char line[32];
        // xref offsets must be exactly ten zero-padded digits followed by a two-character line
        // end.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        pdf << line;
    }
    pdf << "trailer\n<< /Size " << objects.size() + 1 << " /Root 1 0 R >>\nstartxref\n"
        << xref << "\n%%EOF\n";
    std::ofstream(path, std::ios::binary) << pdf.str();
}

struct TextRun {
    std::mutex mutex;
    int doneCalls = 0;
    std::int64_t total = -1;
    bool gatheredOnce = false;
    SimilarTextService::TextTable texts;

    // Starts a "pro" scan at level 3 on a fresh serial queue, recording each done call and its
    // total under the mutex.
    void start(const std::vector<URL>& paths, const kelvra::FeatureInformationPtr& feature) {
        auto queue = serialQueue();
        SimilarTextService::scanSimilar(
            paths, feature, "pro", 3, {}, {}, {},
            [this](const kelvra::FeatureInformationPtr&, std::int64_t value) {
                std::lock_guard lock(mutex);
                ++doneCalls;
                total = value;
            },
            queue);
    }
    int calls() {
        std::lock_guard lock(mutex);
        return doneCalls;
    }
};

std::string textOf(const SimilarTextService::TextTable& texts, const std::string& path) {
    auto found = texts.find(URL::fileURL(path, false));
    return found == texts.end() ? "<none>" : found->second;
}

}  // namespace

TEST(SimilarTextService, RunsOfDocumentXmlBecomeLines) {
    // Text of each run becomes its own line. A space kept by xml:space stays at the start of its
    // line.
    EXPECT_EQ(SimilarTextService::matches(
                  "<w:p><w:r><w:t>one</w:t></w:r><w:r><w:t xml:space=\"preserve\"> two</w:t></w:r></w:p>"),
              "one\n two");
    EXPECT_EQ(SimilarTextService::matches("<w:tab/><w:t>x</w:t>"), "<w:t>x");
    EXPECT_EQ(SimilarTextService::matches("no runs"), "");
    // Entities are left as written, not decoded.
    EXPECT_EQ(SimilarTextService::matches("<w:t>a &amp; b</w:t>"), "a &amp; b");
    // A long document runs through the matcher without deep recursion.
    std::string big;
    for (int k = 0; k < 20000; ++k) big += "<w:t>word</w:t>";
    std::string longRun = "<w:t>" + std::string(2'000'000, 'x') + "</w:t>";
    // 20000 runs of four letters joined by 19999 line breaks give 99999 characters.
    EXPECT_EQ(SimilarTextService::matches(big).size(), 20000u * 5 - 1);
    EXPECT_EQ(SimilarTextService::matches(longRun).size(), 2'000'000u);
    // No bytes at all gives no result, while unreadable bytes give an empty text.
    EXPECT_FALSE(SimilarTextService::parseDocx(std::nullopt));
    EXPECT_EQ(SimilarTextService::parseDocx(std::vector<std::uint8_t>{0xff, 0xfe, 0xfd}), "");

    // PDF in upper case does not qualify; this matches LOUD.PDF being left out of the gathered
    // texts below.
    for (const auto& [extension, collected] : std::vector<std::pair<std::string, bool>>{
             {"docx", true}, {"docm", true}, {"rtfd", true}, {"txt", true}, {"PDF", false}, {"jpg", false}})
        EXPECT_EQ(SimilarTextService::qualifies(extension), collected) << extension;
}

// Gathers texts from a folder tree plus one file also named directly, and expects done once with
// total 0. The gathered table has exactly two entries: letter.docx once and the PDF.
TEST(SimilarTextService, GathersDocumentTextsAndEndsOnce) {
    testsupport::TempDir dir;
    const auto root = dir.path() / "home" / "ann" / "Documents";
    std::filesystem::create_directories(root / "deeper");
    writeDocx((root / "letter.docx").string(),
              "<w:p><w:r><w:t>Dear Ann</w:t></w:r><w:r><w:t>thanks</w:t></w:r></w:p>");
    // A Word lock file, whose name starts with ~$, is expected to be skipped.
    writeDocx((root / "~$letter.docx").string(), "<w:t>lock file</w:t>");
    writeDocx((root / "deeper" / "macro.docm").string(), "<w:t>macro</w:t>");
    writePdf((root / "deeper" / "three.pdf").string(), {"First", "", "Third"});
    writePdf((root / "LOUD.PDF").string(), {"Never read"});
    dir.write("home/ann/Documents/notes.txt", "collected, never read");
    dir.write("home/ann/Documents/.hidden.docx", "hidden");
    dir.write("home/ann/Documents/broken.docx", "not an archive");

    auto feature = makeFeature(3730);
    TextRun run;
    SimilarTextService::TextTable gathered;
    std::mutex gatheredMutex;
    auto queue = serialQueue();
    SimilarTextService::scanProAPISimilar(
        {URL::fileURL(root.string(), true), URL::fileURL((root / "letter.docx").string(), false)}, feature, 3,
        {}, {}, {},
        [&run](const kelvra::FeatureInformationPtr&, std::int64_t value) {
            std::lock_guard lock(run.mutex);
            ++run.doneCalls;
            run.total = value;
        },
        queue, platform::dispatch::QoS::Background,
        [&](const SimilarTextService::TextTable& texts) {
            std::lock_guard lock(gatheredMutex);
            gathered = texts;
        });
    ASSERT_TRUE(
        platform::dispatch::runMainUntil([&run] { return run.calls() > 0; }, std::chrono::seconds(30)));
    // After the first done, the main queue runs a little longer so a second done call would be
    // caught.
    platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(run.calls(), 1);
    EXPECT_EQ(run.total, 0);
    std::lock_guard lock(gatheredMutex);
    EXPECT_EQ(textOf(gathered, (root / "letter.docx").string()), "Dear Ann\nthanks");
    EXPECT_EQ(textOf(gathered, (root / "deeper" / "macro.docm").string()),
              "<none>");  // collected under docm, not docx
    const std::string pdf = textOf(gathered, (root / "deeper" / "three.pdf").string());
    EXPECT_NE(pdf.find("First"), std::string::npos);
    EXPECT_NE(pdf.find("Third"), std::string::npos);
    // The PDF's pages are read in order; the blank middle page adds nothing.
    EXPECT_LT(pdf.find("First"), pdf.find("Third"));
    EXPECT_EQ(textOf(gathered, (root / "~$letter.docx").string()), "<none>");
    EXPECT_EQ(textOf(gathered, (root / "LOUD.PDF").string()), "<none>");
    EXPECT_EQ(gathered.size(), 2u);
}

// A shallow path is replaced by its visible children, a deep one stands for itself, and a scan is
// refused while the feature's status is start.
TEST(SimilarTextService, ShallowPathsGiveTheirChildrenAndARunningScanRefuses) {
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir.path() / "home" / "ann" / "Documents");
    dir.write("home/ann/.profile", "hidden");
    dir.write("home/ann/todo.pdf", "x");
    // Depth counts the leading "/": a temporary folder lies deeper than three components, so the
    // rule is checked on the paths themselves.
    EXPECT_EQ(SimilarTextService::itemList({URL::fileURL((dir.path() / "home/ann").string(), true)}).size(),
              1u);
    // The root is shallow, so its children come back, none starting with a dot.
    const auto shallow = SimilarTextService::itemList({URL::fileURL("/", true)});
    EXPECT_FALSE(shallow.empty());
    for (const auto& item : shallow) EXPECT_NE(item.lastPathComponent().front(), '.');

    auto feature = makeFeature(3731);
    // A status of start set by hand makes the next start on this feature be refused, with a log
    // line and no done call.
    SuperScanService::setScanStatus(3731, SuperScanService::ScanState::start);
    TextRun refused;
    refused.start({URL::fileURL(dir.path().string(), true)}, feature);
    kelvra::LogService::shard().flush();
    platform::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(refused.calls(), 0);
    std::ifstream log(kelvra::LogService::shard().logPath().path());
    const std::string text{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("SimilarTextScanService Scanning"), std::string::npos);
    // Sets the status back to end so the following starts on this feature are not refused.
    SuperScanService::setScanStatus(3731, SuperScanService::ScanState::end);

    TextRun regular;
    auto queue = serialQueue();
    // The "regular" version is expected never to call done.
    SimilarTextService::scanSimilar(
        {URL::fileURL(dir.path().string(), true)}, feature, "regular", 3, {}, {}, {},
        [&regular](const kelvra::FeatureInformationPtr&, std::int64_t) { ++regular.doneCalls; }, queue);
    TextRun empty;
    // An empty path list ends at once with one done call.
    empty.start({}, feature);
    platform::dispatch::runMainUntil([&empty] { return empty.calls() > 0; }, std::chrono::seconds(5));
    EXPECT_EQ(empty.calls(), 1);
    EXPECT_EQ(regular.doneCalls, 0);
}
