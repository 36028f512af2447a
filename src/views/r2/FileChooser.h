#pragma once

#include <QString>

#include <memory>
#include <optional>

class QFileDialog;
class QWidget;

// The open and save panels of the R2 object browser, behind an interface so tests give the paths.
class FileChooser
{
public:
    virtual ~FileChooser();

    // One existing file to upload (accept label "Upload"); nothing when cancelled.
    virtual std::optional<QString> chooseFileToUpload(QWidget *parent) = 0;
    // Where to save a download, proposing `proposedName` (accept label "Download"); nothing when cancelled.
    virtual std::optional<QString> chooseDownloadPath(QWidget *parent, const QString &proposedName) = 0;

    // Where the panels open: the user's downloads folder when there is one (for a download), else the
    // home folder; never the folder the app happened to be started in.
    static QString startFolder(bool forDownload);

    // The panels in use: window-modal file dialogs unless a test set others.
    static FileChooser &current();
    // Null restores the file dialogs.
    static void setCurrent(std::shared_ptr<FileChooser> chooser);

    // Runs a file dialog made with `new` to its end: the one path chosen, nothing when cancelled or when the
    // window went away meanwhile. The dialog is deleted.
    static std::optional<QString> runDialog(QFileDialog *dialog);
};
