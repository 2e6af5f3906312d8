#include "kit/FileChooser.h"

#include <QApplication>
#include <QFileDialog>

namespace kit {

void DialogFileChooser::choose(const FileChooserOptions& options, std::function<void(QStringList)> completion) {
    auto* dialog = new QFileDialog(QApplication::activeWindow(), options.title, options.directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (options.canChooseDirectories && !options.canChooseFiles) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!options.prompt.isEmpty()) {
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    }
    if (!options.nameFilters.isEmpty()) {
        dialog->setNameFilters(options.nameFilters);
    }
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion, answered](int result) {
        if (*answered) return;
        *answered = true;
        if (completion) completion(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
    });
    dialog->open();
}

void ScriptedFileChooser::choose(const FileChooserOptions& options, std::function<void(QStringList)> completion) {
    asked_.push_back(options);
    QStringList answer;
    if (!answers_.empty()) {
        answer = std::move(answers_.front());
        answers_.pop_front();
    }
    if (completion) completion(answer);
}

}  // namespace kit
