#pragma once

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

#include "kit/Injectable.h"

class QWidget;

namespace kit {

struct FileChooserOptions {
    QString title;
    QString prompt;  // text of the accept button
    QString directory;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    QStringList nameFilters;  // "Images (*.png *.jpg)"
    // The window the chooser is modal to; the active window when none is given.
    QWidget* window = nullptr;
};

class DialogFileChooser;

// Asks the user for files or folders to open. Production shows a QFileDialog; tests install a
// ScriptedFileChooser. Files and folders together are taken in one selection (Open accepts selected
// folders, a double click still enters one); links are chosen as themselves, never resolved.
class FileChooser : public Injectable<FileChooser, DialogFileChooser> {
public:
    virtual ~FileChooser() = default;
    // Calls `completion` exactly once on the main thread with the chosen absolute paths, or with an
    // empty list when the user cancelled.
    virtual void choose(const FileChooserOptions& options, std::function<void(QStringList)> completion) = 0;
};

class DialogFileChooser : public FileChooser {
public:
    void choose(const FileChooserOptions& options, std::function<void(QStringList)> completion) override;
};

class ScriptedFileChooser : public FileChooser {
public:
    void enqueue(QStringList paths) { answers_.push_back(std::move(paths)); }
    // Answers with the next scripted list (cancel when none is left), synchronously.
    void choose(const FileChooserOptions& options, std::function<void(QStringList)> completion) override;
    const std::vector<FileChooserOptions>& asked() const { return asked_; }

private:
    std::deque<QStringList> answers_;
    std::vector<FileChooserOptions> asked_;
};

}  // namespace kit
