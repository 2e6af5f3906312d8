#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/MultipartForm.h"

namespace crashwell {

struct UploadOptions {
    // Where the capture writes its reports (the bundle's DiagnosticReports state folder).
    std::string reportFolder;
    std::string endpoint = "https://feedback.kelvra.com/feedback/software";
    // The folder is looked at `polls` times, `pause` apart; a report counts as new when it was
    // modified no earlier than `started` less `newnessMargin` (the capture writes it just before it
    // starts the tool).
    int polls = 8;
    std::chrono::milliseconds pause{1000};
    std::chrono::system_clock::time_point started = std::chrono::system_clock::now();
    std::chrono::milliseconds newnessMargin{10000};
    std::chrono::milliseconds timeout{30000};

    // This bundle's report folder, and the endpoint of its Setting.plist ("crash_report_link") when it
    // names one.
    static UploadOptions production();
};

// Sends one crash form: the six details of the crashed program and, when the capture wrote one in
// time, its newest report as the last part.
class UploadToService {
public:
    // `argv`: product name, version, system version, user identifier, device name, content.
    UploadToService(std::vector<std::string> argv, UploadOptions options);

    // Builds the form, waits for the report, and sends the request once; returns when the answer came,
    // the transfer failed or the time-out passed. `uploadState` is 1 afterwards.
    void uploadToService();
    void createMultiPartPostAndUpload(std::vector<platform::net::MultipartForm::Part> form,
                                      const std::optional<std::string>& fileData);

    // The form fields in the order they are sent ("file_name" not yet).
    std::vector<platform::net::MultipartForm::Part> crashForm() const;
    // The newest new report of `product` among the regular files directly in the folder.
    std::optional<std::string> newestReport() const;
    int uploadState() const { return uploadState_; }

private:
    std::vector<std::string> argv_;
    UploadOptions options_;
    std::atomic<int> uploadState_{0};
};

}  // namespace crashwell
