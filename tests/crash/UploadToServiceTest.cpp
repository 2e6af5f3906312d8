/*
 * Tests UploadToService and the bundled upload program against a local raw HTTP server. The six
 * values fill fixed form fields. The newest matching report, if there is one, is added as
 * file_name and file parts. Each expected body is rebuilt with the boundary taken from the
 * received Content-Type and compared byte for byte. quick() shortens the poll pause and the
 * time-out, so the polling and failure cases finish fast.
 */
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ChildProcess.h"
#include "CrashBundle.h"
#include "RawHttpServer.h"
#include "TempDir.h"
#include "crash/upload/UploadToService.h"
#include "platform/net/MultipartForm.h"

namespace fs = std::filesystem;
using crashwell::UploadOptions;
using crashwell::UploadToService;
using platform::net::MultipartForm;
using namespace std::chrono_literals;

namespace {

// The six values in argument order: product, version, OS version, user ID, device, content.
const std::vector<std::string> kValues = {"Kelvra Virezar", "1.2.3",   "6.1.0",
                                          "0123ABCD",       "Model X", "error code"};

// Maps index 0 to product, 1 to version, 2 to os_version, 3 to userID, 4 to device and 5 to
// content. The event, os and email fields are fixed.
std::vector<MultipartForm::Part> formOf(const std::vector<std::string>& values) {
    return {{"product", values[0]},    {"event", "CrashReport"}, {"version", values[1]},
            {"os_version", values[2]}, {"userID", values[3]},    {"device", values[4]},
            {"content", values[5]},    {"os", "Mac OSX"},        {"email", "Empty"}};
}

std::vector<MultipartForm::Part> formWithReport(const std::vector<std::string>& values, const std::string& bytes) {
    auto parts = formOf(values);
    // The fixed report name under which every test here writes the report it expects to be sent.
    parts.push_back({"file_name", "Kelvra Virezar_2026-12-14-101500_host.crash"});
    parts.push_back({"file", bytes});
    return parts;
}

// What must have been sent, rebuilt with the boundary the server received.
std::string expectedBody(const RawHttpServer::Recorded& request, std::vector<MultipartForm::Part> parts) {
    const std::string contentType = request.header("Content-Type");
    const std::string marker = "multipart/form-data; boundary=";
    EXPECT_EQ(contentType.substr(0, marker.size()), marker);
    const std::string boundary = contentType.substr(marker.size());
    // The boundary must be exactly 63 characters long.
    EXPECT_EQ(boundary.size(), 63u);
    return MultipartForm::body(parts, boundary);
}

UploadOptions quick(const fs::path& folder, const std::string& endpoint) {
    UploadOptions options;
    options.reportFolder = folder.string();
    options.endpoint = endpoint;
    options.pause = 20ms;
    options.timeout = 5s;
    return options;
}

fs::path writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
    return file;
}

void age(const fs::path& file, std::chrono::seconds by) {
    // Moves the modification time back by `by`, so the file counts as older.
    fs::last_write_time(file, fs::last_write_time(file) - by);
}

}  // namespace

TEST(UploadToService, SendsTheNewestNewReportOfThisProductAsTheLastPart) {
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "DiagnosticReports";
    // Only a top-level file of exactly this product, with a valid stamp and the newest
    // modification time, may be sent. Passed over are: the hour-old file, a longer product name,
    // another program, a bad stamp, a subfolder, a symlink, and the file only 2 s older.
    age(writeFile(folder / "Kelvra Virezar_2026-12-14-090000_host.crash", "older crash"), 3600s);
    writeFile(folder / "Kelvra Virezar Menu_2026-12-14-101500_host.crash", "the tray's crash");
    writeFile(folder / "Other_2026-12-14-101500_host.crash", "another program's");
    writeFile(folder / "Kelvra Virezar_notastamp_host.crash", "not a report name");
    writeFile(folder / "nested/Kelvra Virezar_2026-12-14-101503_host.crash", "in a subfolder");
    fs::create_symlink(writeFile(dir.path() / "elsewhere", "through a link"),
                       folder / "Kelvra Virezar_2026-12-14-101504_host.crash");
    age(writeFile(folder / "Kelvra Virezar_2026-12-14-101458_host.crash", "new, not the newest"), 2s);
    writeFile(folder / "Kelvra Virezar_2026-12-14-101500_host.crash", "report bytes\n\x01\x02");
    RawHttpServer server;
    UploadToService service(kValues, quick(folder, server.base() + "/feedback/software"));

    service.uploadToService();
    // uploadState is 1 once the upload has finished.
    EXPECT_EQ(service.uploadState(), 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].requestLine, "POST /feedback/software HTTP/1.1");
    EXPECT_EQ(requests[0].body, expectedBody(requests[0], formWithReport(kValues, "report bytes\n\x01\x02")));
}

TEST(UploadToService, AReportTurningUpWhileItPollsIsSentAndNoneGivesTheFormAlone) {
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "DiagnosticReports";
    fs::create_directories(folder);
    RawHttpServer server;
    {
        UploadOptions options = quick(folder, server.base() + "/feedback/software");
        options.pause = 100ms;
        std::thread late([&] {
            // With 100 ms pauses, the file appears at about 250 ms, during the third pause, and
            // must still be found and sent.
            std::this_thread::sleep_for(250ms);  // during the third pause
            writeFile(folder / "Kelvra Virezar_2026-12-14-101500_host.crash", "late report");
        });
        UploadToService service(kValues, options);
        service.uploadToService();
        late.join();
    }
    {
        fs::remove_all(folder);
        UploadOptions options = quick(folder, server.base() + "/feedback/software");
        // With the folder removed and only three polls, the form goes out without the file_name
        // and file parts.
        options.polls = 3;
        UploadToService(kValues, options).uploadToService();
    }
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].body, expectedBody(requests[0], formWithReport(kValues, "late report")));
    EXPECT_EQ(requests[1].body, expectedBody(requests[1], formOf(kValues)));
}

TEST(UploadToService, EveryOutcomeOfTheRequestEndsTheUpload) {
    testsupport::TempDir dir;
    // A port nobody listens on: bound and closed again.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    const std::string closed =
        "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/feedback/software";

    struct Case {
        const char* name;
        RawHttpServer::Reply reply;
        bool closedPort;
    };
    // Cases: nothing listening, a 500 status, a body that is not JSON, and a reply delayed 3 s,
    // well beyond the 300 ms time-out.
    for (const auto& c : std::vector<Case>{{"closed port", {}, true},
                                           {"status 500", {500, "{\"error\":1}", 0ms}, false},
                                           {"not JSON", {200, "<html>", 0ms}, false},
                                           {"stalled", {200, "{}", 3000ms}, false}}) {
        SCOPED_TRACE(c.name);
        RawHttpServer server;
        server.setReply(c.reply);
        UploadOptions options =
            quick(dir.path() / "none", c.closedPort ? closed : server.base() + "/feedback/software");
        options.polls = 1;
        options.timeout = 300ms;
        UploadToService service(kValues, options);
        const auto begun = std::chrono::steady_clock::now();
        service.uploadToService();
        EXPECT_EQ(service.uploadState(), 1);
        // Every case must end in state 1 within 2.5 s. Only the closed port receives no request.
        EXPECT_LT(std::chrono::steady_clock::now() - begun, 2500ms) << "the time-out bounds the wait";
        EXPECT_EQ(server.requests().size(), c.closedPort ? 0u : 1u);
    }
}

// The program itself, from a bundle: it takes its endpoint from the bundle's Setting.plist.
TEST(Crashpost, SendsSixValuesOnceAndExitsZeroWhateverTheAnswer) {
    RawHttpServer server;
    server.setReply({500, "not json", 0ms});
    CrashBundle bundle(server.base() + "/feedback/software");
    fs::create_directories(bundle.reports());
    writeFile(bundle.reports() / "Kelvra Virezar_2026-12-14-101500_host.crash", "report");

    // With no values, or only five, the program exits 0 and sends nothing.
    const auto none = testsupport::runChild({bundle.uploadTool().string()});
    EXPECT_EQ(none.exitCode, 0) << none.output;
    const auto five = testsupport::runChild({bundle.uploadTool().string(), "a", "b", "c", "d", "e"});
    EXPECT_EQ(five.exitCode, 0) << five.output;
    EXPECT_TRUE(server.requests().empty()) << "fewer than six values send nothing";

    std::vector<std::string> argv = {bundle.uploadTool().string()};
    auto values = kValues;
    values[3] = "line\nfeed";  // taken as given: no later field shifts
    argv.insert(argv.end(), values.begin(), values.end());
    const auto six = testsupport::runChild(argv);
    EXPECT_EQ(six.exitCode, 0) << six.output;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // Despite the 500 reply, exactly one request carries the values as given plus the report from
    // the bundle's folder.
    EXPECT_EQ(requests[0].body, expectedBody(requests[0], formWithReport(values, "report")));
}
