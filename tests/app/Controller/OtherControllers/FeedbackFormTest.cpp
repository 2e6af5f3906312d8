/*
 * Drives the feedback window end to end against two local HTTP servers: one takes the multipart
 * feedback upload, and the other receives the usage rows the session service posts. Each test gets
 * a fresh settings file pointing at both servers and a fresh session service. The alert and
 * URL-opening services are replaced, so dialogs are answered without blocking and opened files are
 * only recorded. open() builds the window controller on its first call and reuses it on later
 * ones. TearDown drops that controller before pumping the main queue, so late replies find no
 * form. Assertions read back the recorded requests, the alert timeline, the log file and
 * screenshots.
 */
#include "AppDelegate/AppDelegate.h"
#include "Controller/OtherControllers/FeedbackViewController.h"
#include "Controller/OtherControllers/FeedbackWindowController.h"

#include "../../ScreenFixture.h"
#include "../../Util/LoopbackServer.h"
#include "RawHttpServer.h"
#include "Service/SessionService.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/UIInfo.h"
#include "View/StartButton.h"
#include "View/Window/MainWindow.h"
#include "kit/AlertPresenter.h"
#include "kit/Button.h"
#include "kit/MainQueuePump.h"
#include "kit/Spinner.h"
#include "kit/TextField.h"
#include "kit/UrlOpener.h"
#include "Service/SystemStatus/SystemInfo.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/MachineIdentifier.h"
#include "platform/foundation/PropertyList.h"

#include <QGuiApplication>
#include <QScreen>

#include <filesystem>
#include <fstream>
#include <sstream>

using platform::foundation::PropertyList;
namespace fs = std::filesystem;

namespace {

// Answers every alert with its first button and notes, at that moment, how many usage events the
// session had recorded and whether the form's window was still shown.
class TimelinePresenter : public kit::AlertPresenter {
public:
    // One entry per alert, in the order shown; eventsRecorded is -1 when no session service
    // exists, which lets tests tell whether usage events were recorded before or after a dialog
    // appeared.
    struct Shown {
        kit::Alert alert;
        int64_t eventsRecorded;
        bool windowShown;
    };
    // Records the alert with the event count and window visibility at that instant, then returns
    // the first-button code at once instead of waiting for a user.
    int runModal(const kit::Alert& alert) override {
        shown.push_back({alert, AppDelegate::sessionService ? AppDelegate::sessionService->actionsTimes() : -1,
                         window && window->isVisible()});
        return kit::AlertFirstButtonReturn;
    }
    std::vector<Shown> shown;
    // A QPointer becomes null if the window is destroyed, so windowShown then reads false; open()
    // sets it.
    QPointer<QWidget> window;
};

// Counts non-overlapping matches by restarting each search just past the previous match: for
// "aaaa" and "aa" the matches are at 0 and 2, giving 2.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Reads the whole file in binary mode so the bytes compare exactly with the uploaded copy; a file
// that cannot be opened yields empty text.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The fields of a multipart body exactly as laid out by the upload.
std::map<std::string, std::string> formFields(const RawHttpServer::Recorded& request) {
    std::map<std::string, std::string> fields;
    const std::string type = request.header("Content-Type");
    // The boundary is everything after "boundary=", whose nine characters are skipped:
    // "multipart/form-data; boundary=XYZ" gives "XYZ".
    const std::string boundary = type.substr(type.find("boundary=") + 9);
    const std::string& body = request.body;
    const std::string opening = "--" + boundary + "\r\n";
    const std::string disposition = "Content-Disposition: form-data; name=\"";
    // The body must finish with the closing delimiter, the boundary followed by two dashes and
    // CRLF.
    EXPECT_TRUE(body.ends_with("--" + boundary + "--\r\n"));
    // The closing delimiter never matches the opening pattern, because dashes rather than CRLF
    // follow its boundary, so the loop ends there.
    for (size_t at = body.find(opening); at != std::string::npos; at = body.find(opening, at)) {
        at += opening.size();
        // Each part must begin directly with a form-data disposition header.
        EXPECT_EQ(body.compare(at, disposition.size(), disposition), 0);
        // The name must be followed by a quote, a semicolon and a blank line, six characters in
        // all, so the test demands parts with no further headers; the value starts right after
        // them.
        const size_t nameEnd = body.find("\";\r\n\r\n", at);
        const std::string name = body.substr(at + disposition.size(), nameEnd - at - disposition.size());
        const size_t start = nameEnd + 6;
        // The value runs up to the CRLF that precedes the next delimiter, so that CRLF is not part
        // of the value.
        const size_t end = body.find("\r\n--" + boundary, start);
        // A repeated field name keeps only its last value.
        fields[name] = body.substr(start, end - start);
        // Resuming at the value's end makes the next search land on the following part's opening
        // delimiter.
        at = end;
    }
    return fields;
}

// Members are built in declaration order: the settings path exists before the variable that
// exports it, and each replacement service exists before the scope object that receives it.
class FeedbackTest : public ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        kit::MainQueuePump::install();
        // The log is set up once per process, possibly in an earlier test's folder that is gone now.
        fs::create_directories(fs::path(LogService().logPath).parent_path());
        // Points the feedback link at the recording server; the reply test later rewrites it per
        // case.
        writeSettings(feedback_.base() + "/feedback");
        // The session service is given no running executable path for these tests.
        app::SessionService::runningExecutablePath() = [] { return std::optional<std::string>(); };
        // A new service per test starts the event count at zero, which eventNames and the
        // before-and-after counts depend on.
        AppDelegate::sessionService = std::make_shared<app::SessionService>("MACHINE-ID", "KcrEvent");
    }
    void TearDown() override {
        // Replies still on their way find the form gone.
        controller_.reset();
        // Pumping before the session service is released lets queued work that still refers to it
        // run first.
        pump();
        // Some tests switch the theme, so storeTheme is given no theme before the next test.
        storeTheme(std::nullopt);
        AppDelegate::sessionService.reset();
        ScreenFixture::TearDown();
    }

    // Writes both links as an XML property list to the file the settings variable names;
    // ASSERT_TRUE in a void helper ends only this helper, not the calling test.
    void writeSettings(const std::string& feedbackLink) {
        PropertyList::Dictionary settings{{"feedback_link", PropertyList(feedbackLink)},
                                          {"parse_link", PropertyList(parse_.base() + "/parse")}};
        ASSERT_TRUE(PropertyList(settings).writeFile(settingsFile_.string(), PropertyList::Format::Xml));
    }

    // Creates the controller only on the first call, so later calls in one test show the same form
    // with its state kept, and tells the presenter which window to watch. Every call shows the
    // window and waits until the form reports it has appeared.
    FeedbackViewController* open() {
        if (!controller_) {
            FeedbackWindowController::registerScene();
            controller_ = std::make_unique<FeedbackWindowController>();
            controller_->window();
            controller_->setContentViewController(kit::Builder::shared().instantiateController(
                QString::fromLatin1(FeedbackWindowController::sceneIdentifier)));
            alerts_->window = controller_->window();
        }
        controller_->window()->show();
        auto* form = this->form();
        EXPECT_TRUE(pumpUntil([&] { return form->isAppeared(); }));
        return form;
    }
    // Only valid after open() has created controller_.
    FeedbackViewController* form() const {
        return qobject_cast<FeedbackViewController*>(controller_->contentViewController());
    }
    void fill(const QString& email, const QString& content, bool attach = true) {
        form()->emailInput->setText(email);
        form()->contentInput->setPlainText(content);
        form()->attachCheckBox->setChecked(attach);
    }
    // Names of the usage rows the session service posted, from `from` on, once `count` have arrived.
    std::vector<nlohmann::json> rows(size_t count) {
        // Waits until the usage server holds count requests, then parses every request body
        // received so far as JSON.
        EXPECT_TRUE(parse_.waitForRequests(count));
        std::vector<nlohmann::json> result;
        for (const auto& request : parse_.requests()) result.push_back(nlohmann::json::parse(request.body));
        return result;
    }
    // Takes the session's own event count as the number of rows to wait for and keeps the event
    // names from index from onward: with 3 events and from 1, the names of rows 1 and 2 come back.
    std::vector<std::string> eventNames(size_t from = 0) {
        std::vector<std::string> names;
        const auto all = rows(static_cast<size_t>(AppDelegate::sessionService->actionsTimes()));
        for (size_t i = from; i < all.size(); ++i) names.push_back(all[i]["event"]);
        return names;
    }
    std::string logText() const { return contentOf(LogService().logPath); }

    // Built from the base fixture's temp_ path and declared before settingsEnv_, so the path
    // exists when the variable is set.
    fs::path settingsFile_ = temp_.path() / "settings.plist";
    testsupport::ScopedEnv settingsEnv_{"KELVRA_SETTINGS", settingsFile_.string()};
    // State files go to a folder under temp_ as well.
    testsupport::ScopedEnv state_{"XDG_STATE_HOME", (temp_.path() / "state").string()};
    RawHttpServer feedback_;
    LoopbackServer parse_;
    // Handed to the scope object below, which installs it as the alert service; the URL opener
    // pair works the same way.
    std::shared_ptr<TimelinePresenter> alerts_ = std::make_shared<TimelinePresenter>();
    kit::ScopedService<kit::AlertPresenter> alertScope_{alerts_};
    std::shared_ptr<kit::RecordingUrlOpener> opener_ = std::make_shared<kit::RecordingUrlOpener>();
    kit::ScopedService<kit::UrlOpener> openerScope_{opener_};
    // Declared last, so it is destroyed first, before the servers and services; TearDown normally
    // resets it already.
    std::unique_ptr<FeedbackWindowController> controller_;
};

}  // namespace

TEST_F(FeedbackTest, AttachmentsAreTheLogAndTheOldestVisibleReportNamedByPrefix) {
    const fs::path reports = platform::foundation::KnownLocations::crashReports();
    // No folder at all: the log alone.
    FeedbackViewController first;
    first.initData();
    EXPECT_EQ(first.attachFiles, QStringList{QString::fromStdString(LogService().logPath)});

    fs::create_directories(reports / "Kelvra Virezar_2026-12-14.crash");  // a folder counts as an entry
    // Of the four entries only the folder matches: the lower-case name, the other prefix and the
    // hidden file are all passed over, so the second list holds the log and that folder.
    std::ofstream(reports / "kelvra_lower.crash") << "x";
    std::ofstream(reports / "Other_2026.crash") << "x";
    std::ofstream(reports / ".Kelvra_hidden.crash") << "x";
    FeedbackViewController second;
    second.initData();
    EXPECT_EQ(second.attachFiles, (QStringList{QString::fromStdString(LogService().logPath),
                                               QString::fromStdString((reports / "Kelvra Virezar_2026-12-14.crash").string())}));

    // A path that does not exist yields a default FileTime, and the existing reports folder yields
    // a later one.
    EXPECT_EQ(FeedbackViewController::getCreationDateFrom(QString::fromStdString((temp_.path() / "gone").string())),
              platform::foundation::FileTime{});
    EXPECT_GT(FeedbackViewController::getCreationDateFrom(QString::fromStdString(reports.string())),
              platform::foundation::FileTime{});

    // The tips button opens every attachment in order, the missing log included.
    second.view();
    // view() above builds the view first, so attachTips exists to be clicked.
    second.attachTips->click();
    ASSERT_EQ(opener_->opened.size(), 2u);
    EXPECT_EQ(opener_->opened[0].toLocalFile(), second.attachFiles[0]);
    EXPECT_EQ(opener_->opened[1].toLocalFile(), second.attachFiles[1]);
}

TEST_F(FeedbackTest, ShowWindowKeepsOneCentredWindowWithOnlyItsCloseButtonAndEmptiesTheFields) {
    FeedbackWindowController::showWindow();
    // showWindow keeps its controller in a static member; the test compares that pointer across a
    // close to show that the controller and window are reused.
    QPointer<FeedbackWindowController> made = FeedbackWindowController::windowController;
    ASSERT_TRUE(made);
    auto* window = qobject_cast<MainWindow*>(made->window());
    ASSERT_NE(window, nullptr);
    auto* form = qobject_cast<FeedbackViewController*>(made->contentViewController());
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(pumpUntil([&] { return form->isAppeared(); }));
    // Every outlet must be connected once the form has appeared.
    for (QObject* outlet : std::initializer_list<QObject*>{
             form->topView, form->windowTitle, form->contentView, form->titleLabel, form->emailLabel,
             form->emailInputOutView, form->emailInput, form->contentLabel, form->contentInputOutView,
             form->contentInput, form->attachCheckBox, form->attachTips, form->submitButton, form->loadingSpin,
             form->loadingView}) {
        EXPECT_NE(outlet, nullptr);
    }
    // The title text is hidden, and of the standard buttons only close is visible.
    EXPECT_FALSE(window->isTitleVisible());
    EXPECT_TRUE(window->standardWindowButton(MainWindow::WindowButton::Close)->isVisible());
    EXPECT_FALSE(window->standardWindowButton(MainWindow::WindowButton::Miniaturize)->isVisible());
    EXPECT_FALSE(window->standardWindowButton(MainWindow::WindowButton::Zoom)->isVisible());

    form->emailInput->setText(QStringLiteral("a@b.cc"));
    form->contentInput->setPlainText(QStringLiteral("left over"));
    // Moving the window to the corner first shows that the reopen centres it again rather than
    // keeping the last position.
    window->move(0, 0);
    window->close();
    ASSERT_TRUE(pumpUntil([&] { return !form->isAppeared(); }));
    FeedbackWindowController::showWindow();
    ASSERT_TRUE(pumpUntil([&] { return form->isAppeared(); }));
    EXPECT_EQ(FeedbackWindowController::windowController, made);
    EXPECT_EQ(made->window(), window);
    EXPECT_TRUE(window->isVisible());
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The frame centre may be at most 2 pixels, summed over both axes, from the centre of the
    // screen's available area.
    EXPECT_LE((window->frameGeometry().center() - centre).manhattanLength(), 2);
    EXPECT_TRUE(form->emailInput->text().isEmpty());
    EXPECT_TRUE(form->contentInput->toPlainText().isEmpty());
    EXPECT_EQ(form->attachTips->state(), 1);
    window->close();
}

TEST_F(FeedbackTest, FeedbackActionRecordsTheOpenFromTheTitleBarAndShowsTheWindow) {
    AppDelegate().feedbackAction();
    ASSERT_TRUE(FeedbackWindowController::windowController);
    EXPECT_TRUE(FeedbackWindowController::windowController->window()->isVisible());
    // The first usage row is the open, tagged with the title bar as its source.
    const auto all = rows(1);
    EXPECT_EQ(all[0]["event"], "Feedback:Open");
    EXPECT_EQ(all[0]["eventInfo"], "TopBar");
    FeedbackWindowController::windowController->window()->close();
}

TEST_F(FeedbackTest, AnUntickedBoxStaysUntilARestyleAndEachCloseIsRecordedOnce) {
    FeedbackViewController* form = open();
    EXPECT_TRUE(form->attachCheckBox->isChecked());
    // Unticking survives a close and reopen because open() reuses the same form.
    form->attachCheckBox->setChecked(false);
    controller_->window()->close();
    ASSERT_TRUE(pumpUntil([&] { return !form->isAppeared(); }));
    open();
    EXPECT_FALSE(form->attachCheckBox->isChecked());
    // A theme change ticks the box again.
    SwitchThemeUtil::changeTheme(1);
    EXPECT_TRUE(form->attachCheckBox->isChecked());
    controller_->window()->close();
    ASSERT_TRUE(pumpUntil([&] { return !form->isAppeared(); }));
    // Each close is recorded once, and nothing else is recorded, so showing the form through
    // open() adds no events.
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Feedback:Close", "Feedback:Close"}));
}

TEST_F(FeedbackTest, ALanguageChangeRetranslatesEveryText) {
    FeedbackViewController* form = open();
    EXPECT_EQ(form->emailLabel->stringValue(), QStringLiteral("Email Address:"));
    SwitchLanguageUtil::changeLanguage("de");
    // The window title keeps its English text in German.
    EXPECT_EQ(form->windowTitle->stringValue(), QStringLiteral("Feedback"));
    EXPECT_EQ(form->titleLabel->stringValue(), QStringLiteral("Danke für Ihr Feedback."));
    EXPECT_EQ(form->emailLabel->stringValue(), QStringLiteral("E-Mail-Adresse:"));
    EXPECT_EQ(form->contentLabel->stringValue(), QStringLiteral("Inhalt:"));
    EXPECT_EQ(form->submitButton->title(), QStringLiteral("Senden"));
    EXPECT_EQ(form->attachCheckBox->text(), QStringLiteral(".log- und .crash-Dateien anhängen"));
    // Switching back leaves later tests with the English strings they compare against.
    SwitchLanguageUtil::changeLanguage("en");
}

TEST_F(FeedbackTest, ValidationStopsAtTheFirstFailingTestWithItsDialog) {
    struct Case {
        QString email;
        QString content;
        const char* key;
    };
    FeedbackViewController* form = open();
    // Email is checked before content: an empty email is reported as missing, but a blank or
    // dotless one as incorrect. Content made only of whitespace, including an ideographic space,
    // counts as empty.
    for (const auto& c : std::vector<Case>{
             {QString(), QString(), "Please enter your email."},
             {QStringLiteral("   "), QStringLiteral("text"), "The email address provided is incorrect."},
             {QStringLiteral("me@site"), QString(), "The email address provided is incorrect."},
             {QStringLiteral("me@site.com"), QString(), "Please enter your content."},
             {QStringLiteral("me@site.com"), QString::fromUtf16(u" \n\t\u3000\n"), "Please enter your content."},
         }) {
        SCOPED_TRACE(c.key);
        // Each case starts with a clean alert list so exactly one dialog can be required.
        alerts_->shown.clear();
        fill(c.email, c.content);
        form->submitButton->click();
        ASSERT_EQ(alerts_->shown.size(), 1u);
        EXPECT_EQ(alerts_->shown[0].alert.messageText, LocalizationInfo::valueOf(QStringLiteral("Error")));
        EXPECT_EQ(alerts_->shown[0].alert.informativeText, LocalizationInfo::valueOf(QString::fromLatin1(c.key)));
        EXPECT_EQ(alerts_->shown[0].alert.style, kit::AlertStyle::Informational);
        // A failed check starts no upload and leaves both fields as typed.
        EXPECT_FALSE(form->isUploading());
        EXPECT_EQ(form->emailInput->text(), c.email);
        EXPECT_EQ(form->contentInput->toPlainText(), c.content);
    }
    // After pumping, neither the upload server nor the session has seen anything.
    pump();
    EXPECT_TRUE(feedback_.requests().empty());
    EXPECT_EQ(AppDelegate::sessionService->actionsTimes(), 0);
}

TEST_F(FeedbackTest, TheFormSendsItsFieldsAsTypedAndTheLogOnlyWhenTheBoxIsTicked) {
    FeedbackViewController* form = open();
    // A fail reply keeps the window open, so both cases use the same form.
    feedback_.setReply({200, R"({"result":"fail"})"});
    LOG_INFO("a line the attached log holds");
    // Waits until the log file holds the line, since the upload should carry that file.
    ASSERT_TRUE(pumpUntil([&] { return logText().find("a line the attached log holds") != std::string::npos; }));
    struct Case {
        bool attach;
        const char* flag;
    };
    for (const auto& c : std::vector<Case>{{false, "NoAttachment"}, {true, "HasAttachment"}}) {
        SCOPED_TRACE(c.flag);
        // Counts taken before each submit let the loop find this case's request and usage row.
        const size_t before = feedback_.requests().size();
        const int64_t recorded = AppDelegate::sessionService->actionsTimes();
        // The content has leading and trailing blanks and a newline, and must arrive unchanged.
        fill(QStringLiteral("me@site.com"), QStringLiteral("  two\nlines  "), c.attach);
        form->submitButton->click();
        ASSERT_TRUE(feedback_.waitForRequests(before + 1));
        // The request can arrive before its reply is handled, so the test also waits for the
        // upload to end.
        ASSERT_TRUE(pumpUntil([&] { return !form->isUploading(); }));
        const auto fields = formFields(feedback_.requests().back());
        EXPECT_EQ(feedback_.requests().back().requestLine, "POST /feedback HTTP/1.1");
        EXPECT_EQ(fields.at("email"), "me@site.com");
        EXPECT_EQ(fields.at("content"), "  two\nlines  ");
        EXPECT_EQ(fields.at("event"), "feedback");
        EXPECT_EQ(fields.at("version"), KELVRA_VERSION_STRING);
        EXPECT_EQ(fields.at("os"), "Mac OSX");
        // The OS version is expected as releaseVersion derives it from the kernel release.
        EXPECT_EQ(fields.at("os_version"), app::SessionService::releaseVersion(app::System::uname().release));
        EXPECT_EQ(fields.at("userID"), platform::foundation::MachineIdentifier::current());
        EXPECT_EQ(fields.at("product"), "Kelvra Virezar");
        if (c.attach) {
            ASSERT_EQ(fields.count("file"), 1u);
            EXPECT_NE(fields.at("file").find("a line the attached log holds"), std::string::npos);
            // The uploaded file must be a prefix of the current log, which may have grown since.
            EXPECT_TRUE(logText().starts_with(fields.at("file")));
        } else {
            EXPECT_EQ(fields.count("file"), 0u);
            // Without the file part, exactly eight fields are sent.
            EXPECT_EQ(fields.size(), 8u);
        }
        // The submit row sits at the index equal to the event count before the click: with 2
        // earlier events, the test waits for 3 rows and takes row 2.
        const auto submitted = rows(static_cast<size_t>(recorded) + 1)[static_cast<size_t>(recorded)];
        EXPECT_EQ(submitted["event"], "Feedback:Submit");
        EXPECT_EQ(submitted["eventInfo"], "me@site.com");
        EXPECT_EQ(submitted["eventInfo1"], c.flag);
    }
}

TEST_F(FeedbackTest, EachKindOfReplyEndsTheUploadWithItsDialogEventsAndLogLine) {
    struct Case {
        const char* name;
        std::optional<RawHttpServer::Reply> reply;  // none: a closed port
        const char* dialogTitleKey;                 // nullptr: no dialog
        kit::AlertStyle style;
        std::vector<std::string> events;  // after "Feedback:Submit", "Feedback:Close" left out
        // True when the dialog appears before the result events, so only Submit has been recorded
        // when it shows.
        bool dialogBeforeEvents;
        const char* logLine;
        // Whether the window closes and a Close event follows.
        bool closes;
    };
    using kit::AlertStyle;
    // Only a lower-case success closes the window. Every other case keeps it open, differing in
    // dialog, events and log line. In the array case there is no dialog and nothing is recorded
    // beyond Submit.
    const std::vector<Case> cases{
        {"success", RawHttpServer::Reply{200, R"({"result":"success"})"}, "Success", AlertStyle::Informational,
         {"Feedback:Success"}, false, nullptr, true},
        {"capital S", RawHttpServer::Reply{200, R"({"result":"Success"})"}, "error_title", AlertStyle::Critical,
         {"Feedback:Fail"}, false, "Feedback: Unknown", false},
        {"refused", RawHttpServer::Reply{200, R"({"result":"fail","message":"Too many"})"}, "error_title",
         AlertStyle::Critical, {"Feedback:Fail"}, false, "Feedback: Too many", false},
        {"no result text", RawHttpServer::Reply{200, R"({"result":1})"}, "error_title", AlertStyle::Critical, {},
         false, "Feedback: Fail to Parse", false},
        {"array", RawHttpServer::Reply{200, "[]"}, nullptr, AlertStyle::Informational, {}, false, nullptr, false},
        {"text body", RawHttpServer::Reply{500, "Internal trouble"}, "Error", AlertStyle::Critical, {"Feedback:Fail"},
         true, "Feedback - Parse Error", false},
        {"closed port", std::nullopt, "Error", AlertStyle::Critical, {"Feedback:Fail"}, true, "Feedback - ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // open() shows the window again after the success case has closed it.
        FeedbackViewController* form = open();
        if (c.reply) {
            // Settings are written anew each case, pointing either at the recording server or at
            // loopback port 1, where the test expects no listener.
            writeSettings(feedback_.base() + "/feedback");
            feedback_.setReply(*c.reply);
        } else {
            writeSettings("http://127.0.0.1:1/feedback");
        }
        alerts_->shown.clear();
        const auto before = static_cast<size_t>(AppDelegate::sessionService->actionsTimes());
        // With no log line expected, the test counts the plain "Feedback" form to show that it is
        // not written.
        const std::string line = std::string("submitAction(_:) - ") + (c.logLine ? c.logLine : "Feedback");
        // Counting before the click lets the check below require exactly one new line, although
        // the log keeps lines from earlier cases.
        const size_t logged = occurrences(logText(), line);
        fill(QStringLiteral("me@site.com"), QStringLiteral("hello"), false);
        form->submitButton->click();
        // The longer wait covers the refused connection.
        ASSERT_TRUE(pumpUntil([&] { return !form->isUploading(); }, 10000));
        // One more pump lets events and dialogs queued as the upload ended run.
        pump();

        std::vector<std::string> expected{"Feedback:Submit"};
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        if (c.closes) expected.push_back("Feedback:Close");
        EXPECT_EQ(eventNames(before), expected);
        EXPECT_EQ(controller_->window()->isVisible(), !c.closes);
        if (!c.dialogTitleKey) {
            EXPECT_TRUE(alerts_->shown.empty());
        } else {
            ASSERT_EQ(alerts_->shown.size(), 1u);
            const auto& shown = alerts_->shown[0];
            EXPECT_EQ(shown.alert.messageText, LocalizationInfo::valueOf(QString::fromLatin1(c.dialogTitleKey)));
            EXPECT_EQ(shown.alert.style, c.style);
            EXPECT_EQ(shown.alert.informativeText,
                      LocalizationInfo::valueOf(QString::fromLatin1(
                          c.closes ? "Thanks for your feedback." : "feedback_upload_error")));
            // Submit is always recorded before; the others before the dialog unless a transport failure.
            EXPECT_EQ(static_cast<size_t>(shown.eventsRecorded),
                      before + 1 + (c.dialogBeforeEvents ? 0 : c.events.size() + (c.closes ? 1 : 0)));
            EXPECT_EQ(shown.windowShown, !c.closes);
        }
        if (c.logLine) {
            // Log writes may land later, so the count is polled.
            EXPECT_TRUE(pumpUntil([&] { return occurrences(logText(), line) == logged + 1; })) << line;
        } else {
            EXPECT_EQ(occurrences(logText(), line), logged) << "no log line";
        }
        EXPECT_FALSE(form->loadingView->isVisible());
        // Submit is visible again unless the window closed.
        EXPECT_EQ(form->submitButton->isVisible(), !c.closes);
    }
}

TEST_F(FeedbackTest, AnUploadHidesSubmitThroughARestyleAndASecondPressPostsNothing) {
    FeedbackViewController* form = open();
    // The reply is held back 1500 ms so the upload is still running during the checks below.
    feedback_.setReply({200, R"({"result":"fail"})", std::chrono::milliseconds(1500)});
    fill(QStringLiteral("me@site.com"), QStringLiteral("hello"));
    form->submitButton->click();
    EXPECT_TRUE(form->loadingView->isVisible());
    EXPECT_TRUE(form->loadingSpin->isAnimating());
    EXPECT_FALSE(form->submitButton->isVisible());
    ASSERT_TRUE(feedback_.waitForRequests(1));

    // Neither a theme nor a language change brings the submit button back during the upload, and
    // clicking it then posts nothing.
    SwitchThemeUtil::changeTheme(1);
    SwitchLanguageUtil::changeLanguage("en");
    EXPECT_TRUE(form->loadingView->isVisible());
    EXPECT_FALSE(form->submitButton->isVisible());
    form->submitButton->click();

    ASSERT_TRUE(pumpUntil([&] { return !form->isUploading(); }, 10000));
    EXPECT_TRUE(form->submitButton->isVisible());
    EXPECT_FALSE(form->loadingSpin->isAnimating());
    pump();
    EXPECT_EQ(feedback_.requests().size(), 1u);
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"Feedback:Submit", "Feedback:Fail"}));
}

TEST_F(FeedbackTest, ScreenshotsShowTheTitleStripAndTheWhiteLoadingPanelInBothLooks) {
    FeedbackViewController* form = open();
    feedback_.setReply({200, R"({"result":"fail"})", std::chrono::milliseconds(1500)});
    QWidget* window = controller_->window();
    // titleSpot must match the title bar colour. panelSpot sits 6 pixels below the loading panel's
    // top edge and besidePanel 12 pixels inside the submit button's left edge. Both are moved into
    // window coordinates by the content view's position.
    const QPoint titleSpot(440, 40);
    const QRect panel = form->loadingView->geometry().translated(form->contentView->pos());
    const QPoint panelSpot(panel.center().x(), panel.top() + 6);
    const QRect button = form->submitButton->geometry().translated(form->contentView->pos());
    const QPoint besidePanel(button.left() + 12, button.center().y());
    std::map<std::string, double> lightness;
    // Each look is grabbed idle and during an upload, and the dark look's idle shot must have a
    // lower mean lightness.
    for (const std::string look : {"Light", "Dark"}) {
        SwitchThemeUtil::changeTheme(look == "Dark" ? 1 : 0);
        pump();
        const QImage idle =
            screengrab::grab(*window, QStringLiteral("app_tests/feedback"), QString::fromStdString("FeedbackViewController-" + look + "-idle"));
        ASSERT_FALSE(idle.isNull());
        EXPECT_FALSE(screengrab::isOneFlatColour(idle));
        EXPECT_TRUE(screengrab::near(idle.pixelColor(titleSpot),
                                     UIInfo::defaults().nsColor(QStringLiteral("TitleBarBackgroundColor")), 2));
        // When idle, the spot by the panel must differ from the window background by more than 10,
        // since the button covers it.
        EXPECT_FALSE(screengrab::near(idle.pixelColor(besidePanel),
                                      UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")), 10))
            << "the submit button is drawn";
        lightness[look] = screengrab::meanLightness(idle);

        fill(QStringLiteral("me@site.com"), QStringLiteral("hello"));
        form->submitButton->click();
        pump();
        const QImage uploading = screengrab::grab(*window, QStringLiteral("app_tests/feedback"),
                                                  QString::fromStdString("FeedbackViewController-" + look + "-uploading"));
        // During the upload, the panel top is white in both looks and the button's spot shows bare
        // background.
        EXPECT_TRUE(screengrab::near(uploading.pixelColor(panelSpot), QColor(255, 255, 255), 2));
        EXPECT_TRUE(screengrab::near(uploading.pixelColor(besidePanel),
                                     UIInfo::defaults().nsColor(QStringLiteral("MainWindowBackgroundColor")), 2))
            << "no submit button while uploading";
        // Waiting out the upload keeps the next look's idle grab from meeting a running upload.
        ASSERT_TRUE(pumpUntil([&] { return !form->isUploading(); }, 10000));
    }
    EXPECT_LT(lightness["Dark"], lightness["Light"]);
}
