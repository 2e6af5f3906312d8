/*
 * Runs the feedback form. makeFeedbackForm() places named widgets at fixed positions, and
 * loadView() finds them by name and wires the attach-tips and submit buttons. initData() gathers
 * the files offered for attachment: the log, plus at most one crash report. setView() applies
 * texts and colours. submitAction() checks the e-mail address and the content, builds the
 * multipart parameters and posts them on a background queue, while a spinner takes the submit
 * button's place. The JSON reply comes back to handleResult() on the main queue, and session
 * events record submit, success, failure, and any close outside shutdown.
 */
#include "Controller/OtherControllers/FeedbackViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Service/SystemStatus/SystemInfo.h"
#include "Util/LocalizationInfo.h"
#include "Util/LogService.h"
#include "Util/SettingInfo.h"
#include "Util/StringExtension.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "View/StartButton.h"
#include "kit/Backgrounds.h"
#include "kit/Builder.h"
#include "kit/Button.h"
#include "kit/Image.h"
#include "kit/Spinner.h"
#include "kit/TextField.h"
#include "kit/Workspace.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/KnownLocations.h"
#include "platform/foundation/MachineIdentifier.h"

#include <QCoreApplication>
#include <QFile>
#include <QFrame>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <filesystem>
#include <memory>
#include <mutex>

using platform::foundation::FileTime;

namespace {

// The form has a fixed size of 480×540. Below the 44-pixel title strip, 30-pixel side margins
// leave an inner width of 420 for every field.
constexpr int kWidth = 480;
constexpr int kHeight = 540;
constexpr int kTopHeight = 44;
constexpr int kMargin = 30;

// Compiled once by emailPattern(). validateText() uses matches(), so the pattern has to cover the
// whole address.
const char16_t kEmailPattern[] = u"^((?!\\.)[\\w-_.]*[^.])(@\\w+)(\\.\\w+(\\.\\w+)?[^.\\W])$";

// Each widget's object name is the key loadView() looks it up by. If a name differs there, that
// outlet stays null, and the later code skips it through its null checks.
QWidget* makeFeedbackForm() {
    auto* root = new QWidget();
    root->setObjectName(QString::fromLatin1(FeedbackViewController::nibIdentifier));
    root->setFixedSize(kWidth, kHeight);

    auto* topView = kit::makeOutlet<QWidget>(root, "topView", QRect(0, 0, kWidth, kTopHeight));
    // The window title has 80-pixel insets on both sides, which leaves a width of 320.
    kit::makeOutlet<kit::TextField>(topView, "windowTitle", QRect(80, 12, kWidth - 160, 22));

    auto* contentView = kit::makeOutlet<QWidget>(root, "contentView", QRect(0, kTopHeight, kWidth, kHeight - kTopHeight));
    const int inner = kWidth - 2 * kMargin;
    kit::makeOutlet<kit::TextField>(contentView, "titleLabel", QRect(kMargin, 18, inner, 22));
    kit::makeOutlet<kit::TextField>(contentView, "emailLabel", QRect(kMargin, 54, inner, 22));
    auto* emailFrame = kit::makeOutlet<QWidget>(contentView, "emailInputOutView", QRect(kMargin, 80, inner, 34));
    // Both input fields sit inside outer views with transparent backgrounds and no frames, so the
    // outer view's rounded background shows through.
    auto* email = kit::makeOutlet<QLineEdit>(emailFrame, "emailInput", QRect(10, 5, inner - 20, 24));
    email->setFrame(false);
    email->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));

    kit::makeOutlet<kit::TextField>(contentView, "contentLabel", QRect(kMargin, 128, inner, 22));
    auto* contentFrame = kit::makeOutlet<QWidget>(contentView, "contentInputOutView", QRect(kMargin, 154, inner, 196));
    auto* content = kit::makeOutlet<QPlainTextEdit>(contentFrame, "contentInput", QRect(6, 6, inner - 12, 184));
    content->setFrameShape(QFrame::NoFrame);
    content->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; }"));
    // A QPlainTextEdit paints its background through its viewport, so the viewport also has to
    // stop filling it.
    content->viewport()->setAutoFillBackground(false);

    kit::makeOutlet<QCheckBox>(contentView, "attachCheckBox", QRect(kMargin, 364, inner - 40, 24));
    // The tips button sits at the right margin on the checkbox's row. The checkbox's width of 380
    // (inner minus 40) leaves room for it.
    auto* tips = kit::makeOutlet<kit::Button>(contentView, "attachTips", QRect(kWidth - kMargin - 24, 364, 24, 24));
    tips->setImage(kit::Image::named(QStringLiteral("openInFinder")));
    tips->setImagePosition(kit::ImagePosition::ImageOnly);
    tips->setCursor(Qt::PointingHandCursor);

    // The submit button is centred at x = (480 − 160) / 2 = 160. The 64×64 loading view at x =
    // 208, y = 404 covers the same area, and toggleLoading() shows only one of the two.
    kit::makeOutlet<StartButton>(contentView, "submitButton", QRect((kWidth - 160) / 2, 414, 160, 44));
    auto* loading = kit::makeOutlet<QWidget>(contentView, "loadingView", QRect((kWidth - 64) / 2, 404, 64, 64));
    kit::makeOutlet<kit::Spinner>(loading, "loadingSpin", QRect(16, 16, 32, 32));
    return root;
}

// Falls back to a fixed placeholder when the bundle has no value for the info key.
std::string infoTextOr(const char* key) {
    return platform::foundation::Bundle::main().infoString(key).value_or("Unkown");
}

// The compile runs once under std::call_once, even when first calls come in at the same time. A
// failed compile leaves a null pointer, and every later call returns that null.
const icu::RegexPattern* emailPattern() {
    static std::unique_ptr<icu::RegexPattern> pattern;
    static std::once_flag once;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError where{};
        pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(kEmailPattern), where, status));
        if (U_FAILURE(status)) {
            pattern.reset();
            LOG_ERROR("The e-mail pattern does not compile ({}); every address is refused", u_errorName(status));
        }
    });
    return pattern.get();
}

// These readers give an empty string when an outlet was not found.
QString textOf(const QLineEdit* field) {
    return field ? field->text() : QString();
}

QString textOf(const QPlainTextEdit* field) {
    return field ? field->toPlainText() : QString();
}

}  // namespace

// The hasView() check makes a second registration a no-op.
void FeedbackViewController::registerNib() {
    if (!kit::Builder::shared().hasView(QString::fromLatin1(nibIdentifier))) {
        kit::Builder::shared().registerView(QString::fromLatin1(nibIdentifier), makeFeedbackForm);
    }
}

FeedbackViewController::FeedbackViewController(QObject* parent) : SuperViewController(parent) {
    // Registering in the constructor guarantees the entry exists before the base class loads the
    // view by this nib name.
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

void FeedbackViewController::loadView() {
    // The base class builds the view from the builder entry, and the outlets are then found by
    // object name. Any outlet that is missing stays null, and a button is only connected when it
    // was found.
    SuperViewController::loadView();
    QWidget* root = view();
    topView = kit::findOutlet<QWidget>(root, QStringLiteral("topView"));
    windowTitle = kit::findOutlet<kit::TextField>(root, QStringLiteral("windowTitle"));
    contentView = kit::findOutlet<QWidget>(root, QStringLiteral("contentView"));
    titleLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("titleLabel"));
    emailLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("emailLabel"));
    emailInputOutView = kit::findOutlet<QWidget>(root, QStringLiteral("emailInputOutView"));
    emailInput = kit::findOutlet<QLineEdit>(root, QStringLiteral("emailInput"));
    contentLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("contentLabel"));
    contentInputOutView = kit::findOutlet<QWidget>(root, QStringLiteral("contentInputOutView"));
    contentInput = kit::findOutlet<QPlainTextEdit>(root, QStringLiteral("contentInput"));
    attachCheckBox = kit::findOutlet<QCheckBox>(root, QStringLiteral("attachCheckBox"));
    attachTips = kit::findOutlet<kit::Button>(root, QStringLiteral("attachTips"));
    submitButton = kit::findOutlet<StartButton>(root, QStringLiteral("submitButton"));
    loadingSpin = kit::findOutlet<kit::Spinner>(root, QStringLiteral("loadingSpin"));
    loadingView = kit::findOutlet<QWidget>(root, QStringLiteral("loadingView"));
    if (attachTips) {
        connect(attachTips, &QAbstractButton::clicked, this, [this] { attachTipsAction(); });
    }
    if (submitButton) {
        connect(submitButton, &QAbstractButton::clicked, this, [this] { submitAction(); });
    }
}

void FeedbackViewController::viewDidLoad() {
    SuperViewController::viewDidLoad();
    // Qt hides the windows while the application quits, after the session's last record went out:
    // that hide is no close of the form.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { quitting_ = true; });
    // initData() runs once per load, so the crash report is chosen when the view loads and is not
    // looked up again on later showings.
    initData();
    setView();
}

void FeedbackViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    // Each showing starts with empty fields and resets the tips button's state to 1.
    if (emailInput) emailInput->setText(QString());
    if (contentInput) contentInput->setPlainText(QString());
    if (attachTips) attachTips->setState(1);
}

void FeedbackViewController::viewDidDisappear() {
    SuperViewController::viewDidDisappear();
    // Hides during quit or Qt shutdown record no close event.
    if (quitting_ || QCoreApplication::closingDown()) {
        return;
    }
    AppDelegate::addEvent(app::SessionEvent("Feedback:Close"));
}

// Returns the full paths of non-hidden entries in directory order, unsorted. An unreadable folder
// gives an empty list, and an error part-way through keeps the entries read so far.
std::vector<QString> FeedbackViewController::listFolder(const QString& folder) {
    std::vector<QString> entries;
    std::error_code error;
    std::filesystem::directory_iterator it(folder.toStdString(), error), end;
    if (error) {
        return entries;
    }
    for (; it != end; it.increment(error)) {
        if (error) {
            break;
        }
        const std::string name = it->path().filename().string();
        if (!platform::foundation::FileAttributes::isHiddenName(name)) {
            entries.push_back(QString::fromStdString(it->path().string()));
        }
    }
    return entries;
}

// Picks the oldest entry whose file name (the text after the last '/') starts with the fixed,
// case-sensitive prefix. For example, with times 200, 100 and 100 the first 100 wins, because the
// comparison is strict. A report whose date could not be read counts as 0 seconds and so wins over
// every dated one. Returns an empty string when nothing matches.
QString FeedbackViewController::chooseCrashReport(const std::vector<QString>& entries,
                                                  const std::function<FileTime(const QString&)>& dateOf) {
    QString chosen;
    // `chosenTime` is only compared once `chosen` is non-empty, so its starting value never
    // decides the choice.
    long long chosenTime = 0;
    for (const QString& entry : entries) {
        const QString name = entry.section(QLatin1Char('/'), -1);
        if (!name.startsWith(QLatin1String("Kelvra"), Qt::CaseSensitive)) {
            continue;
        }
        const long long seconds =
            std::chrono::duration_cast<std::chrono::seconds>(dateOf(entry).time_since_epoch()).count();
        // The oldest report, and on a tie the first one listed.
        if (chosen.isEmpty() || seconds < chosenTime) {
            chosen = entry;
            chosenTime = seconds;
        }
    }
    return chosen;
}

FileTime FeedbackViewController::getCreationDateFrom(const QString& url) {
    // When the attributes cannot be read, a default-constructed FileTime is returned.
    const auto attributes = platform::foundation::FileAttributes::read(url.toStdString());
    return attributes ? attributes->creationDate() : FileTime{};
}

void FeedbackViewController::initData() {
    // Clearing first prevents a reload from adding the same files twice.
    attachFiles.clear();
    // The log path always comes first, whether or not the file exists yet.
    attachFiles.append(QString::fromStdString(LogService().logPath));
    const QString report = chooseCrashReport(
        listFolder(QString::fromStdString(platform::foundation::KnownLocations::crashReports())), getCreationDateFrom);
    if (!report.isEmpty()) {
        attachFiles.append(report);
    }
}

// Restyles every found outlet for the current theme and language. It also ticks the attach
// checkbox again on every call, including theme and language changes. It ends by reapplying the
// upload state.
void FeedbackViewController::setView() {
    UIUtil& ui = UIUtil::instance();
    UIInfo& styles = UIInfo::defaults();
    ui.setBackground(view(), QStringLiteral("MainWindowBackgroundColor"));
    if (attachCheckBox) attachCheckBox->setChecked(true);
    if (topView) ui.setBackground(topView, QStringLiteral("TitleBarBackgroundColor"));
    if (windowTitle) {
        windowTitle->setAttributedStringValue(ui.getAttributedString(LocalizationInfo::valueOf(QStringLiteral("FeedBack")),
                                                                     QStringLiteral("Font#14"),
                                                                     QStringLiteral("TitleBarFontColor"),
                                                                     kit::TextAlignment::Center));
    }
    if (titleLabel) {
        titleLabel->setAttributedStringValue(
            ui.getAttributedString(LocalizationInfo::valueOf(QStringLiteral("Thanks for your feedback.")),
                                   QStringLiteral("Font#14"), QStringLiteral("SecondaryTextColor"),
                                   kit::TextAlignment::Left));
    }
    // Sets the text colour through the palette and sets the font; it is used for both the line
    // edit and the plain-text edit.
    const auto styleField = [&](QWidget* field) {
        QPalette palette = field->palette();
        palette.setColor(QPalette::Text, styles.nsColor(QStringLiteral("MainTextColor")));
        field->setPalette(palette);
        field->setFont(styles.nsFont(QStringLiteral("Font#14")));
    };
    // Appends a colon to the localized text, so a lookup that returns "Content" shows "Content:".
    const auto styleLabel = [&](kit::TextField* label, const char* key) {
        label->setAttributedStringValue(ui.getAttributedString(
            LocalizationInfo::valueOf(QString::fromLatin1(key)) + QLatin1Char(':'), QStringLiteral("Font#14"),
            QStringLiteral("MainTextColor"), kit::TextAlignment::Left));
    };
    if (emailInputOutView) ui.setBackground(emailInputOutView, QStringLiteral("LeftSideBackgroundColor"), 4);
    if (emailLabel) styleLabel(emailLabel, "Email Address");
    if (emailInput) {
        styleField(emailInput);
        emailInput->setAlignment(kit::toQtAlignment(kit::TextAlignment::Natural) | Qt::AlignVCenter);
    }
    if (contentInputOutView) ui.setBackground(contentInputOutView, QStringLiteral("LeftSideBackgroundColor"), 4);
    if (contentLabel) styleLabel(contentLabel, "Content");
    if (contentInput) styleField(contentInput);
    if (submitButton) {
        submitButton->setTitle(LocalizationInfo::valueOf(QStringLiteral("Submit")));
        submitButton->radius = 12;
        submitButton->awakeFromNib();
    }
    if (attachCheckBox) {
        attachCheckBox->setText(LocalizationInfo::valueOf(QStringLiteral("Attach .log and .crash files")));
        attachCheckBox->setFont(styles.nsFont(QStringLiteral("Font#12")));
        QPalette palette = attachCheckBox->palette();
        palette.setColor(QPalette::WindowText, styles.nsColor(QStringLiteral("SecondaryTextColor")));
        palette.setColor(QPalette::ButtonText, styles.nsColor(QStringLiteral("SecondaryTextColor")));
        attachCheckBox->setPalette(palette);
    }
    if (loadingView) {
        // Gives the loading view a clipped, white backing layer with 12-pixel rounded corners.
        const kit::LayerPtr layer = kit::ensureLayer(loadingView);
        layer->setCornerRadius(12);
        layer->setMasksToBounds(true);
        layer->setBackgroundColor(styles.nsColor(QStringLiteral("WhiteColor")));
        loadingView->update();
    }
    if (loadingSpin) loadingSpin->setTintColor(styles.nsColor(QStringLiteral("MainTextHoverColor")));
    view()->update();
    // A restyle during an upload keeps the spinner showing and the submit button hidden.
    toggleLoading(uploading_);
}

void FeedbackViewController::updateView() {
    setView();
}

void FeedbackViewController::toggleLoading(bool state) {
    // The flag is stored first; submitAction() reads it to refuse a second post.
    uploading_ = state;
    if (loadingSpin) {
        if (state) {
            loadingSpin->startAnimation();
        } else {
            loadingSpin->stopAnimation();
        }
    }
    if (loadingView) loadingView->setHidden(!state);
    if (submitButton) submitButton->setHidden(state);
}

void FeedbackViewController::attachTipsAction() {
    for (const QString& file : attachFiles) {
        // A log not written yet or a report gone meanwhile is no reason to stop.
        kit::Workspace::shared().openFile(file);
    }
}

// The whole string must match, since matches() is used rather than find(). A missing pattern, any
// ICU error or a missing matcher all count as an invalid address.
bool FeedbackViewController::validateText(const QString& validateString) {
    const icu::RegexPattern* pattern = emailPattern();
    if (!pattern) {
        return false;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text(reinterpret_cast<const char16_t*>(validateString.utf16()),
                                  static_cast<int32_t>(validateString.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(text, status));
    if (U_FAILURE(status) || !matcher) {
        return false;
    }
    const bool matches = matcher->matches(status);
    return U_SUCCESS(status) && matches;
}

// All values are read from the widgets and the bundle at call time. The log's bytes go under
// "file" only when the checkbox is ticked and the whole file was read without error; otherwise
// there is no "file" entry.
app::UploadFileUtils::Parameters FeedbackViewController::feedbackParameters() const {
    app::UploadFileUtils::Parameters parameters;
    parameters["email"] = textOf(emailInput).toStdString();
    parameters["content"] = textOf(contentInput).toStdString();
    parameters["event"] = std::string("feedback");
    parameters["version"] = infoTextOr("CFBundleShortVersionString");
    parameters["os"] = std::string("Mac OSX");
    parameters["os_version"] = app::SessionService::releaseVersion(app::System::uname().release);
    parameters["userID"] = platform::foundation::MachineIdentifier::current();
    parameters["product"] = infoTextOr("Product Name");
    if (attachCheckBox && attachCheckBox->isChecked()) {
        QFile log(QString::fromStdString(LogService().logPath));
        if (log.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = log.readAll();
            if (log.error() == QFileDevice::NoError) {
                parameters["file"] = platform::foundation::PropertyList::Data(bytes.begin(), bytes.end());
            }
        }
    }
    return parameters;
}

void FeedbackViewController::submitAction() {
    // The submit button is hidden during an upload; a press that still arrives would post the same
    // feedback twice.
    if (uploading_) {
        return;
    }
    // The same texts are read again in feedbackParameters(). These copies are only used for the
    // checks and the session event.
    const QString email = textOf(emailInput);
    const QString content = textOf(contentInput);
    UIUtil& ui = UIUtil::instance();
    const QString errorTitle = LocalizationInfo::valueOf(QStringLiteral("Error"));
    // The checks run in order and stop at the first failure, each with its own dialog: an empty
    // address, then an address the pattern rejects, then empty or blank content.
    if (email.isEmpty()) {
        ui.normalDialog(errorTitle, LocalizationInfo::valueOf(QStringLiteral("Please enter your email.")));
        return;
    }
    if (!validateText(email)) {
        ui.normalDialog(errorTitle,
                        LocalizationInfo::valueOf(QStringLiteral("The email address provided is incorrect.")));
        return;
    }
    if (content.isEmpty() || isBlank(content)) {
        ui.normalDialog(errorTitle, LocalizationInfo::valueOf(QStringLiteral("Please enter your content.")));
        return;
    }
    // The parameters are built here on the main thread, before the post moves to the background
    // queue, because Qt widgets may only be read on the main thread.
    const app::UploadFileUtils::Parameters parameters = feedbackParameters();
    const std::string emailText = email.toStdString();
    const bool attached = attachCheckBox && attachCheckBox->isChecked();
    // The submit event, with the address and whether a file is attached, is recorded before the
    // upload starts.
    AppDelegate::addEvent(app::SessionEvent("Feedback:Submit", emailText, attached ? "HasAttachment" : "NoAttachment"));
    toggleLoading(true);

    // The QPointer lets the reply find out whether the controller still exists. If the controller
    // was destroyed, the reply is dropped and nothing touches the form.
    QPointer<FeedbackViewController> self(this);
    // The post runs on a global queue. Its callback moves to the main queue because handleResult()
    // changes widgets and shows dialogs.
    platform::dispatch::globalQueue()->async([self, parameters, emailText] {
        app::UploadFileUtils::multipartPost(
            SettingInfo::getString("feedback_link"), parameters, [self, emailText](const nlohmann::json& result) {
                platform::dispatch::mainQueue()->async([self, result, emailText] {
                    if (self) {
                        self->handleResult(result, emailText);
                    }
                });
            });
    });
}

// Handles the shapes a reply can take. An "error" key means failure. A missing or non-object
// "data" returns silently once the spinner has stopped. A non-string "data.result" is a parse
// failure. "success" closes the form and thanks the user. Any other result is a failure, logged
// with "data.message" or "Unknown".
void FeedbackViewController::handleResult(const nlohmann::json& result, const std::string& email) {
    toggleLoading(false);
    UIUtil& ui = UIUtil::instance();
    const QString uploadError = LocalizationInfo::valueOf(QStringLiteral("feedback_upload_error"));
    if (result.contains("error")) {
        // A string error is logged as it is; any other JSON value is logged as its dump.
        const std::string error = result["error"].is_string() ? result["error"].get<std::string>() : result["error"].dump();
        ui.normalDialog(LocalizationInfo::valueOf(QStringLiteral("Error")), uploadError, kit::AlertStyle::Critical);
        AppDelegate::addEvent(app::SessionEvent("Feedback:Fail", email));
        LOG_ERROR_AT("submitAction(_:)", "Feedback - {}", error);
        return;
    }
    const auto data = result.find("data");
    if (data == result.end() || !data->is_object()) {
        return;
    }
    const auto reply = data->find("result");
    if (reply == data->end() || !reply->is_string()) {
        LOG_ERROR_AT("submitAction(_:)", "Feedback: Fail to Parse");
        ui.normalDialog(LocalizationInfo::valueOf(QStringLiteral("error_title")), uploadError,
                        kit::AlertStyle::Critical);
        return;
    }
    if (reply->get<std::string>() == "success") {
        AppDelegate::addEvent(app::SessionEvent("Feedback:Success", email));
        // The form's window closes before the success dialog appears.
        view()->window()->close();
        ui.normalDialog(LocalizationInfo::valueOf(QStringLiteral("Success")),
                        LocalizationInfo::valueOf(QStringLiteral("Thanks for your feedback.")));
        return;
    }
    const auto message = data->find("message");
    // A missing or non-string message is logged as "Unknown".
    const std::string reason =
        message != data->end() && message->is_string() ? message->get<std::string>() : std::string("Unknown");
    AppDelegate::addEvent(app::SessionEvent("Feedback:Fail", email));
    LOG_ERROR_AT("submitAction(_:)", "Feedback: {}", reason);
    ui.normalDialog(LocalizationInfo::valueOf(QStringLiteral("error_title")), uploadError, kit::AlertStyle::Critical);
}
