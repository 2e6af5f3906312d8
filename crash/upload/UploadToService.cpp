/*
 * Sends one crash report from the upload tool. The constructor pins the six launch values, and
 * `uploadToService` polls the report folder for a fresh report of the named product.
 * `createMultiPartPostAndUpload` then posts the form, with the report bytes as the last "file"
 * part. `UploadOptions::production` supplies the folder and, from the bundle's Setting plist, an
 * endpoint that replaces the default. The only shared state is `uploadState_`: 0 while the send is
 * being prepared, and 1 once the transfer has returned, whatever its outcome.
 */
#include "crash/upload/UploadToService.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>

#include <fstream>
#include <iterator>
#include <thread>

#include <nlohmann/json.hpp>

#include "crash/capture/CrashReportName.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/PropertyList.h"
#include "platform/net/HttpTransfer.h"

namespace crashwell {

namespace {

using platform::net::MultipartForm;

// Turns the nanosecond modification time of the stat record into a system clock point so it can be
// compared with `started`.
std::chrono::system_clock::time_point modified(const struct stat& info) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
}

// Returns the whole file as bytes, or nothing when the file cannot be opened or the stream reports
// a read error.
std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

UploadOptions UploadOptions::production() {
    UploadOptions options;
    options.reportFolder = platform::foundation::KnownLocations::crashReports();
    const auto settingsPath = platform::foundation::Bundle::main().resourcePath("Setting", "plist");
    const auto settings =
        settingsPath ? platform::foundation::PropertyList::readFile(*settingsPath) : std::nullopt;
    // A missing plist, a root that is not a dictionary, a missing key, or a value that is empty or
    // not a string all leave the default endpoint in place.
    if (const auto* dictionary = settings ? settings->dictionary() : nullptr) {
        const auto found = dictionary->find("crash_report_link");
        if (found != dictionary->end() && found->second.string() && !found->second.string()->empty()) {
            options.endpoint = *found->second.string();
        }
    }
    return options;
}

UploadToService::UploadToService(std::vector<std::string> argv, UploadOptions options)
    : argv_(std::move(argv)), options_(std::move(options)) {
    // Pads with empty strings or drops the extra values so that `crashForm` can index 0 to 5
    // without a check; for example, three values give three empty trailing fields.
    argv_.resize(6);
    std::string joined;
    for (const auto& value : argv_) {
        joined += (joined.empty() ? "" : ", ") + value;
    }
    syslog(LOG_DEBUG, "QVTest (%s)", joined.c_str());
}

std::vector<MultipartForm::Part> UploadToService::crashForm() const {
    return {{"product", argv_[0]},    {"event", "CrashReport"}, {"version", argv_[1]},
            {"os_version", argv_[2]}, {"userID", argv_[3]},     {"device", argv_[4]},
            {"content", argv_[5]},    {"os", "Mac OSX"},        {"email", "Empty"}};
}

std::optional<std::string> UploadToService::newestReport() const {
    DIR* dir = ::opendir(options_.reportFolder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    // With the defaults a report must have been modified no earlier than ten seconds before the
    // options were made; started at t, files from t minus 10 s on are accepted.
    const auto notBefore = options_.started - options_.newnessMargin;
    std::optional<std::string> newest;
    std::chrono::system_clock::time_point newestTime;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // Skips other products' reports, entries that cannot be stat'ed, symbolic links (which are
        // not followed) and anything that is not a regular file.
        if (!CrashReportName::matches(name, argv_[0]) ||
            ::fstatat(::dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode)) {
            continue;
        }
        const auto time = modified(info);
        // The strict comparison keeps the first entry seen among equal times, and readdir order is
        // unspecified, so a tie may pick either file.
        if (time >= notBefore && (!newest || time > newestTime)) {
            newest = options_.reportFolder + "/" + name;
            newestTime = time;
        }
    }
    ::closedir(dir);
    return newest;
}

void UploadToService::uploadToService() {
    uploadState_ = 0;
    auto form = crashForm();
    std::optional<std::string> report;
    // Stops at the first pass that finds a report, but the pause still follows that pass, so with
    // the defaults the wait is 1 to 8 seconds.
    for (int pass = 0; pass < options_.polls && !report; ++pass) {
        report = newestReport();
        std::this_thread::sleep_for(options_.pause);
    }
    std::optional<std::string> bytes;
    if (report) {
        // The part names the report by its base name; if the read then fails, the name is still
        // sent but no file part follows.
        form.push_back({"file_name", report->substr(report->rfind('/') + 1)});
        bytes = readWhole(*report);
    }
    createMultiPartPostAndUpload(std::move(form), bytes);
}

void UploadToService::createMultiPartPostAndUpload(std::vector<MultipartForm::Part> form,
                                                   const std::optional<std::string>& fileData) {
    if (fileData) {
        form.push_back({"file", *fileData});
    }
    const std::string boundary = MultipartForm::makeBoundary();
    platform::net::HttpTransfer::Request request;
    request.url = options_.endpoint;
    request.method = "POST";
    request.timeout = options_.timeout;
    request.headers = {{"Content-Type", MultipartForm::contentType(boundary)}};
    request.body = MultipartForm::body(form, boundary);
    const auto response = platform::net::HttpTransfer::perform(request);
    // Set once `perform` returns, whether the transfer succeeded, failed or timed out.
    uploadState_ = 1;
    // Parses without exceptions: a body that is not JSON becomes a discarded value and is logged
    // as "(null)", the same as an empty body.
    const auto reply = nlohmann::json::parse(response.body, nullptr, false);
    syslog(LOG_DEBUG, "QVTest callback:%s",
           response.body.empty() || reply.is_discarded() ? "(null)" : reply.dump().c_str());
}

}  // namespace crashwell
