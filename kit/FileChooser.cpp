/*
 * Shows a QFileDialog set up from FileChooserOptions and reports the chosen paths through a
 * completion callback; the scripted chooser replays queued answers instead. When both files and
 * folders may be chosen, a widget-based subclass collects the selected rows of its visible item
 * views itself on accept, so Open takes selected folders as they are. The dialog deletes itself on
 * close, and the finished handler reports an accepted dialog's paths or an empty list.
 */
#include "kit/FileChooser.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>

namespace kit {

namespace {

// Open takes the selected entries as they are, folders included, instead of entering a folder.
class FilesAndFoldersDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    QStringList chosen;

    // Each visible item view's selected rows are mapped to file paths, skipping empty and
    // duplicate ones. When nothing is gathered, for example after a typed name, the dialog's own
    // selectedFiles is used. QDialog::accept is called directly, passing over QFileDialog::accept
    // and its own handling of the selection.
    void accept() override {
        chosen.clear();
        for (QAbstractItemView* list : findChildren<QAbstractItemView*>()) {
            if (!list->isVisible() || !list->selectionModel()) continue;
            for (const QModelIndex& index : list->selectionModel()->selectedRows()) {
                const QString path = pathOf(index);
                if (!path.isEmpty() && !chosen.contains(path)) chosen << path;
            }
        }
        if (chosen.isEmpty()) chosen = selectedFiles();
        QDialog::accept();
    }

private:
    // Proxy layers are unwrapped until the innermost model; when that is not a QFileSystemModel
    // the path is empty.
    static QString pathOf(QModelIndex index) {
        while (const auto* proxy = qobject_cast<const QSortFilterProxyModel*>(index.model())) {
            index = proxy->mapToSource(index);
        }
        const auto* model = qobject_cast<const QFileSystemModel*>(index.model());
        return model ? model->filePath(index) : QString();
    }
};

}  // namespace

void DialogFileChooser::choose(const FileChooserOptions& options, std::function<void(QStringList)> completion) {
    // With no window given, the dialog is parented to the application's active window, which may
    // be null.
    QWidget* parent = options.window ? options.window : QApplication::activeWindow();
    const bool both = options.canChooseFiles && options.canChooseDirectories;
    QFileDialog* dialog = both ? new FilesAndFoldersDialog(parent, options.title, options.directory)
                               : new QFileDialog(parent, options.title, options.directory);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    if (both) {
        // Only the widget dialog lets Open take folders; it lists files too in this mode.
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setOption(QFileDialog::DontResolveSymlinks, true);
        dialog->setFileMode(QFileDialog::Directory);
        // The selection mode is set on the item views the dialog holds at this point: extended for
        // multiple selection, single otherwise.
        for (QAbstractItemView* list : dialog->findChildren<QAbstractItemView*>()) {
            list->setSelectionMode(options.allowsMultipleSelection ? QAbstractItemView::ExtendedSelection
                                                                   : QAbstractItemView::SingleSelection);
        }
    } else if (options.canChooseDirectories) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        // Files only: one existing file, or several when multiple selection is allowed.
        dialog->setFileMode(options.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    if (!options.prompt.isEmpty()) {
        dialog->setLabelText(QFileDialog::Accept, options.prompt);
    }
    if (!options.nameFilters.isEmpty()) {
        dialog->setNameFilters(options.nameFilters);
    }
    if (options.window) dialog->setWindowModality(Qt::WindowModal);
    // The flag is shared with the handler, so a second finished signal does nothing.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, completion, answered](int result) {
        if (*answered) return;
        *answered = true;
        QStringList chosen;
        if (result == QDialog::Accepted) {
            auto* both = dynamic_cast<FilesAndFoldersDialog*>(dialog);
            // A dialog that was not accepted reports an empty list.
            chosen = both ? both->chosen : dialog->selectedFiles();
        }
        if (completion) completion(chosen);
    });
    dialog->open();
}

// Records the options for inspection and answers synchronously with the front of the queue, or
// with an empty list when the queue is empty.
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
