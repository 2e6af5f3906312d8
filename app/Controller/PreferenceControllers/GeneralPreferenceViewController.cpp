/*
 * Builds the General preference pane as a grid of captions and controls, registers it with the
 * builder, and drives it from stored defaults and localized strings. The constructor registers the
 * pane. loadView() then finds each widget by the object name the pane builder gave it and wires
 * the actions. Each viewWillAppear() runs initData() and then setView(). initData() reads the
 * start-at-login default and fills two parallel lists, language titles and codes, from one of two
 * tables. setView() rebuilds the language pop-up from those lists and retranslates and restyles
 * every label. The actions write to user defaults, the theme and language utilities, the updater
 * and the feedback window, and log session events along the way.
 */
#include "Controller/PreferenceControllers/GeneralPreferenceViewController.h"

#include "AppDelegate/AppDelegate.h"
#include "Controller/OtherControllers/FeedbackWindowController.h"
#include "Controller/PreferenceControllers/PreferencePaneNib.h"
#include "Service/MenuService.h"
#include "Service/SessionEvent.h"
#include "Service/SessionService.h"
#include "Service/SoftwareUpdater.h"
#include "Util/LocalizationInfo.h"
#include "Util/UIInfo.h"
#include "Util/UIUtil.h"
#include "kit/Builder.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <QGridLayout>
#include <QPalette>

namespace {

// One pop-up entry: the title shown in the menu and the code handed to SwitchLanguageUtil, both as
// UTF-8 literals.
struct Language {
    const char* title;
    const char* code;
};

// Titles in their own languages. "Pусский" begins with a Latin "P", as it always has.
const Language allLanguages[] = {
    {"English", "en"},      {"日本語", "ja"},        {"Français", "fr"},      {"Español", "es"},
    {"Deutsch", "de"},      {"繁體中文", "zh-Hant"}, {"简体中文", "zh-Hans"}, {"Italiano", "it"},
    {"한국어", "ko"},       {"Nederlands", "nl"},    {"Polski", "pl"},        {"Pусский", "ru"},
    {"Português", "pt-PT"},
};
// The shorter table, used when the bundle's file name matches the one checked in initData(). It
// leaves out Simplified Chinese, Italian, Korean, Dutch, Polish and Russian, and gives Portuguese
// the code "pt" rather than "pt-PT".
const Language ownLanguages[] = {
    {"English", "en"}, {"日本語", "ja"},        {"Français", "fr"},  {"Español", "es"},
    {"Deutsch", "de"}, {"繁體中文", "zh-Hant"}, {"Português", "pt"},
};

// Fills the two lists in step, so titles[i] and codes[i] describe the same language. Both lists
// are cleared first, so repeated showings do not append duplicates. It is a template so that
// either fixed-size array works in the range-for.
template <class Table>
void install(const Table& table, QStringList& titles, QStringList& codes) {
    titles.clear();
    codes.clear();
    for (const Language& language : table) {
        titles << QString::fromUtf8(language.title);
        codes << QString::fromUtf8(language.code);
    }
}

// A bare text field whose object name is what loadView() looks up later; setView() fills in its
// text.
kit::TextField* caption(QWidget* parent, const char* name) {
    auto* field = new kit::TextField(parent);
    field->setObjectName(QString::fromLatin1(name));
    return field;
}

// Builder factory for the 560 by 330 General pane. Column 0 holds right-aligned captions, and
// column 1 holds the controls and tips and takes all extra width. Rows 2, 4, 7 and 10 are 10-pixel
// gaps between groups, and row 13 stretches so the rows stay at the top. Every object name set
// here must match the name loadView() looks up.
QWidget* makeGeneralPane() {
    auto* pane = makePreferencePane(GeneralPreferenceViewController::nibIdentifier, QSize(560, 330));
    auto* grid = new QGridLayout(pane);
    grid->setContentsMargins(40, 24, 40, 24);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    const auto captionAt = [&](const char* name, int row) {
        grid->addWidget(caption(pane, name), row, 0, Qt::AlignRight | Qt::AlignVCenter);
    };
    const auto wide = [&](QWidget* widget, int row) { grid->addWidget(widget, row, 1, Qt::AlignLeft); };

    captionAt("themeLabel", 0);
    auto* theme = new kit::PopUpButton(pane);
    theme->setObjectName(QStringLiteral("themeButton"));
    // The second argument is read back as the item's tag in setView() and changeThemeAction(), so
    // 0, 1 and 2 are the theme codes passed to SwitchThemeUtil.
    theme->addItem(QStringLiteral("Light"), 0);
    theme->addItem(QStringLiteral("Dark"), 1);
    theme->addItem(QStringLiteral("Automatic"), 2);
    theme->setMinimumWidth(180);
    wide(theme, 0);
    wide(caption(pane, "themeTips"), 1);
    grid->setRowMinimumHeight(2, 10);

    captionAt("startLabel", 3);
    auto* start = new QCheckBox(pane);
    start->setObjectName(QStringLiteral("startButton"));
    wide(start, 3);
    grid->setRowMinimumHeight(4, 10);

    captionAt("languageLabel", 5);
    auto* language = new kit::PopUpButton(pane);
    language->setObjectName(QStringLiteral("languageButton"));
    language->setMinimumWidth(180);
    wide(language, 5);
    wide(caption(pane, "languageTips"), 6);
    grid->setRowMinimumHeight(7, 10);

    captionAt("updatesLabel", 8);
    auto* updates = new QPushButton(pane);
    updates->setObjectName(QStringLiteral("updatesButton"));
    wide(updates, 8);
    wide(caption(pane, "updatesTips"), 9);
    grid->setRowMinimumHeight(10, 10);

    captionAt("supportLabel", 11);
    auto* feedback = new QPushButton(pane);
    feedback->setObjectName(QStringLiteral("sendFeedbackButton"));
    wide(feedback, 11);
    auto* support = new URLTextField(pane);
    support->setObjectName(QStringLiteral("supportTips"));
    wide(support, 12);
    grid->setRowStretch(13, 1);
    return pane;
}

// Caption style: the main text colour and a trailing colon, so a translated "Theme" shows as
// "Theme:".
void styleCaption(kit::TextField* field, const QString& text) {
    field->setTextColor(UIInfo::defaults().nsColor(QStringLiteral("MainTextColor")));
    field->setStringValue(text + QStringLiteral(":"));
}

// Tip style: the smaller font from the style table and the secondary text colour.
void styleTips(kit::TextField* field, const QString& text) {
    field->setTextFont(UIInfo::defaults().nsFont(QStringLiteral("Font#12")));
    field->setTextColor(UIInfo::defaults().nsColor(QStringLiteral("SecondaryTextColor")));
    field->setStringValue(text);
}

}  // namespace

void GeneralPreferenceViewController::registerNib() {
    registerPreferencePaneNib(nibIdentifier, makeGeneralPane);
}

// Registers the pane factory before naming the nib, so the builder has the view when loadView()
// asks for it. Later constructions find it already registered and skip.
GeneralPreferenceViewController::GeneralPreferenceViewController(QObject* parent)
    : SuperViewController(parent) {
    registerNib();
    setNibName(QString::fromLatin1(nibIdentifier));
}

void GeneralPreferenceViewController::loadView() {
    kit::ViewController::loadView();
    QWidget* root = view();
    // Outlets are found by object name in the loaded pane; the names are those set in
    // makeGeneralPane().
    startLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("startLabel"));
    startButton = kit::findOutlet<QCheckBox>(root, QStringLiteral("startButton"));
    languageLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("languageLabel"));
    languageTips = kit::findOutlet<kit::TextField>(root, QStringLiteral("languageTips"));
    languageButton = kit::findOutlet<kit::PopUpButton>(root, QStringLiteral("languageButton"));
    // The language menu and its button are the same pop-up: setView() rebuilds the items through
    // one and selects through the other.
    languageMenu = languageButton;
    updatesLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("updatesLabel"));
    updatesButton = kit::findOutlet<QPushButton>(root, QStringLiteral("updatesButton"));
    updatesTips = kit::findOutlet<kit::TextField>(root, QStringLiteral("updatesTips"));
    supportLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("supportLabel"));
    sendFeedbackButton = kit::findOutlet<QPushButton>(root, QStringLiteral("sendFeedbackButton"));
    supportTips = kit::findOutlet<URLTextField>(root, QStringLiteral("supportTips"));
    themeLabel = kit::findOutlet<kit::TextField>(root, QStringLiteral("themeLabel"));
    themeButton = kit::findOutlet<kit::PopUpButton>(root, QStringLiteral("themeButton"));
    themeTips = kit::findOutlet<kit::TextField>(root, QStringLiteral("themeTips"));

    themeButton->setAction([this](kit::PopUpButton* sender) { changeThemeAction(sender); });
    languageButton->setAction([this](kit::PopUpButton* sender) { changeLanguageAction(sender); });
    // clicked is emitted only for user clicks, so the setChecked() calls in initData() and
    // startAtLoginAction() do not re-enter the action.
    connect(startButton, &QCheckBox::clicked, this, [this] { startAtLoginAction(startButton); });
    connect(updatesButton, &QPushButton::clicked, this, [this] { updateButtonAction(updatesButton); });
    connect(sendFeedbackButton, &QPushButton::clicked, this,
            [this] { sendFeedbackAction(sendFeedbackButton); });
}

void GeneralPreferenceViewController::viewWillAppear() {
    SuperViewController::viewWillAppear();
    // initData() must run first, because setView() builds the language menu from the lists that
    // initData() fills.
    initData();
    setView();
}

void GeneralPreferenceViewController::initData() {
    const auto launchAtStartup =
        platform::foundation::UserDefaults::standard().boolean(MenuService::launchAtStartupKey);
    // A missing default counts as off.
    startButton->setChecked(launchAtStartup.value_or(false));
    const auto fileName = platform::foundation::Bundle::main().infoString("File Name");
    // The language menu is rebuilt from the table by setView(), so the table alone decides whether
    // Simplified Chinese is offered.
    if (fileName && *fileName == "Kelvra Virezar") {
        install(ownLanguages, localizationDict_, localizationShort_);
    } else {
        install(allLanguages, localizationDict_, localizationShort_);
    }
}

void GeneralPreferenceViewController::setView() {
    // Position of the current language code in the code list. A code not in the table gives -1,
    // which is clamped to 0, so the first entry (English) is marked instead.
    const int index = std::max<int>(0, static_cast<int>(localizationShort_.indexOf(QString::fromStdString(
                                           SwitchLanguageUtil::getCurrentLanguage()))));
    languageMenu->removeAllItems();
    for (int position = 0; position < localizationDict_.size(); ++position) {
        // Each item's tag is its position, so tags line up with the indices of localizationShort_.
        languageMenu->addItem(localizationDict_[position], position);
    }
    for (kit::MenuItem* item : languageMenu->itemArray()) {
        const bool current = item->tag() == index;
        item->setState(current ? kit::MenuItem::OnState : kit::MenuItem::OffState);
        if (current) {
            languageButton->selectItem(languageButton->indexOfItem(item));
        }
    }

    // Runs only when the pane sits inside a window; for a parentless pane, window() would return
    // the pane itself.
    if (view()->parentWidget()) {
        view()->window()->setWindowTitle(LocalizationInfo::valueOf(QStringLiteral("Preferences")));
    }

    // The system's label colours stand in the style table's text colours here.
    QPalette palette = view()->palette();
    palette.setColor(QPalette::WindowText, UIInfo::defaults().nsColor(QStringLiteral("MainTextColor")));
    view()->setPalette(palette);

    styleCaption(themeLabel, LocalizationInfo::valueOf(QStringLiteral("Theme")));
    styleTips(themeTips, LocalizationInfo::valueOf(QStringLiteral("Change the theme you prefer.")));
    styleCaption(startLabel, LocalizationInfo::valueOf(QStringLiteral("Start")));
    startButton->setText(LocalizationInfo::valueOf(QStringLiteral("Start at Launch")));
    styleCaption(languageLabel, LocalizationInfo::valueOf(QStringLiteral("Languages")));
    styleTips(languageTips, LocalizationInfo::valueOf(QStringLiteral("Select the language you prefer.")));
    styleCaption(updatesLabel, LocalizationInfo::valueOf(QStringLiteral("Update")));
    updatesButton->setText(LocalizationInfo::valueOf(QStringLiteral("Check for Updates")));
    const QString version = QString::fromStdString(
        platform::foundation::Bundle::main().infoString("CFBundleShortVersionString").value_or(""));
    styleTips(updatesTips,
              LocalizationInfo::valueOf(QStringLiteral("Current Version")) + QStringLiteral(": ") + version);
    styleCaption(supportLabel, LocalizationInfo::valueOf(QStringLiteral("Support")));
    // The localized support address is parsed in StrictMode and kept only if it is valid and has a
    // scheme; otherwise url is cleared. For example, a bare word with no scheme gives no link.
    const QUrl support(LocalizationInfo::valueOf(QStringLiteral("supportPage")), QUrl::StrictMode);
    supportTips->url =
        support.isValid() && !support.scheme().isEmpty() ? std::optional<QUrl>(support) : std::nullopt;
    sendFeedbackButton->setText(LocalizationInfo::valueOf(QStringLiteral("Send Feedback")));

    supportTips->setTextFont(UIInfo::defaults().nsFont(QStringLiteral("Font#12")));
    supportTips->normalStyleStr = QStringLiteral("SupportTipsNormal");
    supportTips->hoverStyleStr = QStringLiteral("SupportTipsHover");
    supportTips->setAttributedStringValue(
        UIUtil::instance().getAttibuteString(LocalizationInfo::valueOf(QStringLiteral("Support Center")),
                                             UIInfo::defaults().nsMyUI(QStringLiteral("SupportTipsNormal"))));

    for (kit::MenuItem* item : themeButton->itemArray()) {
        // Tags 0 and 1 are titled Light and Dark; any other tag is titled Automatic.
        item->setTitle(LocalizationInfo::valueOf(item->tag() == 0   ? QStringLiteral("Light")
                                                 : item->tag() == 1 ? QStringLiteral("Dark")
                                                                    : QStringLiteral("Automatic")));
    }
    const ThemeSetting theme = SwitchThemeUtil::getCurrentTheme().theme;
    // Light maps to item 0, Dark to 1, and every other theme setting to Automatic at 2. These
    // match item positions only because makeGeneralPane() adds the items in tag order.
    const int position = theme == ThemeSetting::Light ? 0 : theme == ThemeSetting::Dark ? 1 : 2;
    for (kit::MenuItem* item : themeButton->itemArray()) {
        item->setState(themeButton->indexOfItem(item) == position ? kit::MenuItem::OnState
                                                                  : kit::MenuItem::OffState);
    }
    themeButton->selectItem(position);
    const QColor text = UIInfo::defaults().nsColor(QStringLiteral("MainTextColor"));
    themeButton->setContentTintColor(text);
    languageButton->setContentTintColor(text);
}

void GeneralPreferenceViewController::updateView() {
    setView();
}

void GeneralPreferenceViewController::changeThemeAction(kit::PopUpButton* sender) {
    if (!sender) {
        return;
    }
    const int tag = sender->selectedTag();
    // A tag outside 0 to 2 logs an empty word but is still passed to changeTheme().
    const char* word = tag == 0 ? "Light" : tag == 1 ? "Dark" : tag == 2 ? "Automatic" : "";
    if (AppDelegate::sessionService) {
        AppDelegate::sessionService->addEvent(app::SessionEvent("Preferences:SetThemeMode", word));
    }
    SwitchThemeUtil::changeTheme(tag);
}

void GeneralPreferenceViewController::startAtLoginAction(QAbstractButton* sender) {
    auto defaults = platform::foundation::UserDefaults::standard();
    // The stored default, not the checkbox, decides the new value, so the toggle always flips what
    // was last saved.
    const bool stored = defaults.boolean(MenuService::launchAtStartupKey).value_or(false);
    const bool newValue = !stored;
    // The default is written only when the login-item change succeeds.
    if (MenuService::default_().toggleSetLoginItem(newValue)) {
        defaults.set(MenuService::launchAtStartupKey, platform::foundation::PropertyList(newValue));
        sender->setChecked(newValue);
    } else {
        // The click flipped the box; show what is still true.
        sender->setChecked(stored);
    }
    // The event records the requested value, whether or not the change succeeded.
    if (AppDelegate::sessionService) {
        AppDelegate::sessionService->addEvent(
            app::SessionEvent("Preferences:SetHelper", newValue ? "on" : "off"));
    }
}

void GeneralPreferenceViewController::updateButtonAction(QAbstractButton*) {
    // Does nothing when no shared updater exists.
    if (const auto updater = SoftwareUpdater::shared()) {
        updater->checkForUpdates(this);
    }
}

void GeneralPreferenceViewController::changeLanguageAction(kit::PopUpButton* sender) {
    // An empty code list leaves nothing to index, so the selection is ignored.
    if (!sender || localizationShort_.isEmpty()) {
        return;
    }
    // The selected title is mapped back through the title list. An unknown title falls back to
    // index 0, the table's first language.
    const int index =
        std::max<int>(0, static_cast<int>(localizationDict_.indexOf(sender->titleOfSelectedItem())));
    SwitchLanguageUtil::changeLanguage(localizationShort_[index].toStdString());
}

void GeneralPreferenceViewController::sendFeedbackAction(QObject*) {
    FeedbackWindowController::showWindow();
    AppDelegate::addEvent(app::SessionEvent("Feedback:Open", "Preferences"));
    // After the feedback window opens, the preferences window is closed, but only when the pane is
    // inside one.
    if (view()->parentWidget()) {
        view()->window()->close();
    }
}
