#pragma once

#include "Controller/SuperControllers/SuperViewController.h"
#include "Util/SwitchLanguageUtil.h"
#include "Util/SwitchThemeUtil.h"
#include "Util/UploadFileUtils.h"
#include "platform/foundation/FileAttributes.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

class StartButton;
namespace kit {
class Button;
class Spinner;
class TextField;
}  // namespace kit

// The feedback form: an e-mail address, a message and a box that sends the application log along.
// Built from the builder entry "FeedbackViewController" (the content of the "FeedbackWindow" scene).
// Main thread only; the upload's answer is handed back to the main queue before the form is touched.
class FeedbackViewController : public SuperViewController, public SwitchThemeDelegate, public LocalizationDelegate {
    Q_OBJECT
public:
    static constexpr const char* nibIdentifier = "FeedbackViewController";

    explicit FeedbackViewController(QObject* parent = nullptr);

    QPointer<QWidget> topView;
    QPointer<kit::TextField> windowTitle;
    QPointer<QWidget> contentView;
    QPointer<kit::TextField> titleLabel;
    QPointer<kit::TextField> emailLabel;
    QPointer<QWidget> emailInputOutView;
    QPointer<QLineEdit> emailInput;
    QPointer<kit::TextField> contentLabel;
    QPointer<QWidget> contentInputOutView;
    QPointer<QPlainTextEdit> contentInput;
    QPointer<QCheckBox> attachCheckBox;
    QPointer<kit::Button> attachTips;
    QPointer<StartButton> submitButton;
    QPointer<kit::Spinner> loadingSpin;
    QPointer<QWidget> loadingView;
    // The application log, then at most one crash report; made once, when the view first loads.
    QStringList attachFiles;

    // Whether an upload is on its way: the form keeps it so that a restyle during the upload does
    // not offer the submit button again.
    bool isUploading() const { return uploading_; }

    virtual void initData();
    using kit::ViewController::setView;
    virtual void setView();
    void updateView() override;
    virtual void toggleLoading(bool state);
    virtual void attachTipsAction();
    virtual void submitAction();

    // True when the whole text is an e-mail address by the form's pattern (ICU syntax).
    static bool validateText(const QString& validateString);
    // The item's birth time (its modification time where the file system keeps none); the epoch
    // when the item cannot be read.
    static platform::foundation::FileTime getCreationDateFrom(const QString& url);

    // The crash report listed beside the log: among `entries` (in listing order) those whose name
    // begins with "Kelvra", the one with the smallest whole-second creation time, the first listed
    // on a tie. Empty when none matches.
    static QString chooseCrashReport(const std::vector<QString>& entries,
                                     const std::function<platform::foundation::FileTime(const QString&)>& dateOf);
    // The visible entries of `folder` in listing order; nothing when it cannot be listed.
    static std::vector<QString> listFolder(const QString& folder);

    // The fields sent for the current form (the log file's bytes under "file" when the box is ticked
    // and the file reads).
    app::UploadFileUtils::Parameters feedbackParameters() const;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear() override;
    void viewDidDisappear() override;

    static void registerNib();

private:
    void handleResult(const nlohmann::json& result, const std::string& email);

    bool uploading_ = false;
    bool quitting_ = false;
};
