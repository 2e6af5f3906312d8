/*
 * Runs the crash child from a temporary bundle for each kind of fault. Each run must end by the
 * expected signal and leave exactly one report, with owner-only permissions, in the bundle's state
 * folder, and the upload tool must post that report once to a local raw HTTP server. The expected
 * form body is rebuilt in this process from the same bundle root and machine values and compared
 * byte for byte, using the boundary taken from the request's header. Further tests cover two
 * threads faulting at once, a fault on an unwatched thread, a missing upload tool, and the values
 * CrashService works out.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/utsname.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "ChildProcess.h"
#include "CrashBundle.h"
#include "RawHttpServer.h"
#include "TempDir.h"
#include "crash/capture/CrashReportName.h"
#include "crash/capture/CrashService.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/MachineIdentifier.h"
#include "platform/net/MultipartForm.h"

namespace fs = std::filesystem;
using crashwell::CrashService;
using platform::net::MultipartForm;
using namespace std::chrono_literals;

namespace {

// The sanitizers would take these signals themselves; the capture is what is tested.
constexpr const char* kChildSanitizers =
    "handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0:allow_user_segv_handler=1:"
    "detect_leaks=0";

// Reads the whole file as binary bytes.
std::string read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Uses the error_code overload, so a missing folder yields an empty list instead of throwing.
std::vector<fs::path> entries(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        found.push_back(entry.path());
    }
    return found;
}

class CrashCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // Limits core files to zero size for this process and for the children it starts.
        const rlimit noCore{0, 0};  // the children die by their signal; no core files from them
        ::setrlimit(RLIMIT_CORE, &noCore);
    }
    // Set for the fixture's lifetime so every child inherits these sanitizer options.
    testsupport::ScopedEnv sanitizers_{"ASAN_OPTIONS", kChildSanitizers};
};

}  // namespace

TEST_F(CrashCapture, EachFaultEndsTheProcessByItsSignalAndItsReportIsSentOnce) {
    struct Case {
        const char* mode;
        int signal;
        const char* signalName;
    };
#if defined(__x86_64__)
    // The illegal mode is expected to end by SIGILL on x86-64 and by SIGTRAP elsewhere.
    const Case illegal = {"illegal", SIGILL, "SIGILL"};
#else
    const Case illegal = {"illegal", SIGTRAP, "SIGTRAP"};
#endif
    for (const auto& c : std::vector<Case>{{"null", SIGSEGV, "SIGSEGV"},
                                           {"abort", SIGABRT, "SIGABRT"},
                                           illegal,
                                           {"recursion", SIGSEGV, "SIGSEGV"}}) {
        SCOPED_TRACE(c.mode);
        RawHttpServer server;
        // A new server and bundle for each case, so each starts with an empty report folder and no
        // requests.
        CrashBundle bundle(server.base() + "/feedback/software");
        const auto result = testsupport::runChild({bundle.child().string(), c.mode});
        EXPECT_EQ(result.signal, c.signal) << result.output;

        const auto reports = entries(bundle.reports());
        ASSERT_EQ(reports.size(), 1u);
        const std::string name = reports[0].filename().string();
        EXPECT_TRUE(crashwell::CrashReportName::matches(name, "Kelvra Virezar")) << name;
        // The report must be 0600 and its folder 0700.
        EXPECT_EQ(fs::status(reports[0]).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(bundle.reports()).permissions() & fs::perms::all, fs::perms::owner_all);
        const std::string report = read(reports[0]);
        EXPECT_NE(report.find("Product: Kelvra Virezar\n"), std::string::npos) << report.substr(0, 400);
        EXPECT_NE(report.find(std::string("Signal: ") + std::to_string(c.signal) + " (" + c.signalName + ")"),
                  std::string::npos);
        EXPECT_NE(report.find("crash-child"), std::string::npos)
            << "the backtrace and the map name the program";

        ASSERT_TRUE(server.waitForRequests(1));
        // Waits after the first request so a duplicate one would still arrive in time to fail the
        // size check.
        std::this_thread::sleep_for(200ms);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].requestLine, "POST /feedback/software HTTP/1.1");

        // The six values as the child worked them out, under the same bundle and state folder.
        platform::foundation::Bundle::setMainBundleRootForTesting(bundle.root().string());
        utsname system{};
        ::uname(&system);
        CrashService service;
        const std::vector<MultipartForm::Part> parts = {
            {"product", "Kelvra Virezar"},
            {"event", "CrashReport"},
            {"version", "1.2.3"},
            {"os_version", CrashService::systemVersion(system.release)},
            {"userID", CrashService::MD5(platform::foundation::MachineIdentifier::current())},
            {"device", service.model()},
            {"content", "error code"},
            {"os", "Mac OSX"},
            {"email", "Empty"},
            {"file_name", name},
            {"file", report}};
        platform::foundation::Bundle::setMainBundleRootForTesting("");
        const std::string contentType = requests[0].header("Content-Type");
        // The boundary is everything after "boundary=", which is 9 characters long.
        const std::string boundary = contentType.substr(contentType.find("boundary=") + 9);
        EXPECT_EQ(requests[0].body, MultipartForm::body(parts, boundary));
    }
}

TEST_F(CrashCapture, TwoWatchedThreadsFaultingTogetherStartTheToolOnce) {
    RawHttpServer server;
    CrashBundle bundle(server.base() + "/feedback/software");
    const auto result = testsupport::runChild({bundle.child().string(), "both"});
    // Both threads fault, yet only one report is written, and no second request may arrive within
    // 3 s.
    EXPECT_EQ(result.signal, SIGSEGV) << result.output;
    EXPECT_EQ(entries(bundle.reports()).size(), 1u);
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(server.waitForRequests(2, 3s));
}

TEST_F(CrashCapture, AFaultOnAThreadNotWatchedWritesAndSendsNothing) {
    RawHttpServer server;
    CrashBundle bundle(server.base() + "/feedback/software");
    // With --worker the fault happens on a thread that is not watched.
    const auto result = testsupport::runChild({bundle.child().string(), "null", "--worker"});
    EXPECT_EQ(result.signal, SIGSEGV) << result.output;
    EXPECT_TRUE(entries(bundle.reports()).empty());
    EXPECT_FALSE(server.waitForRequests(1, 3s));
}

TEST_F(CrashCapture, WithoutTheUploadToolTheProcessStillEndsByItsSignal) {
    RawHttpServer server;
    // The bundle is built without the upload tool; the report is still written and the child still
    // ends by SIGABRT.
    CrashBundle bundle(server.base() + "/feedback/software", false);
    const auto result = testsupport::runChild({bundle.child().string(), "abort"});
    EXPECT_EQ(result.signal, SIGABRT) << result.output;
    EXPECT_EQ(entries(bundle.reports()).size(), 1u);
}

TEST(CrashService, ValuesItGathers) {
    // systemVersion keeps the leading dotted numbers ("6.1.0-18-amd64" gives "6.1.0") and pads two
    // parts to three ("6.5" gives "6.5.0"). toolPath goes from the executable in MacOS to
    // Contents/Library/LaunchServices/Crashpost.
    EXPECT_EQ(CrashService::systemVersion("6.1.0-18-amd64"), "6.1.0");
    EXPECT_EQ(CrashService::systemVersion("6.5"), "6.5.0");
    EXPECT_EQ(CrashService::toolPath("/opt/Kelvra Virezar.app/Contents/MacOS/Kelvra Virezar"),
              "/opt/Kelvra Virezar.app/Contents/Library/LaunchServices/Crashpost");
    EXPECT_EQ(CrashService::MD5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_FALSE(CrashService().model().empty());
}
