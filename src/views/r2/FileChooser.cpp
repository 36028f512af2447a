/*
 * Asks the user for a file to upload or a path to save to, through one replaceable chooser.
 * Callers reach it by current(), which makes the dialog version when none is installed. Both
 * dialog methods set up a heap-allocated dialog and give it to runDialog(), which runs it, reads
 * the choice and disposes of it.
 */
#include "views/r2/FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

namespace {

class DialogFileChooser : public FileChooser
{
public:
    std::optional<QString> chooseFileToUpload(QWidget *parent) override
    {
        auto *dialog = new QFileDialog(parent);
        // Closing must not delete the dialog, because runDialog() still reads the selection
        // afterwards.
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Upload"));
        dialog->setDirectory(startFolder(false));
        dialog->setWindowModality(Qt::WindowModal);
        return runDialog(dialog);
    }

    std::optional<QString> chooseDownloadPath(QWidget *parent, const QString &proposedName) override
    {
        auto *dialog = new QFileDialog(parent);
        // Accepts a name that does not exist yet, as a new download needs.
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Download"));
        dialog->setDirectory(startFolder(true));
        dialog->selectFile(proposedName);
        dialog->setWindowModality(Qt::WindowModal);
        return runDialog(dialog);
    }

};

std::shared_ptr<FileChooser> &installed()
{
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}

} // namespace

FileChooser::~FileChooser() = default;

QString FileChooser::startFolder(bool forDownload)
{
    if (forDownload) {
        const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // Without the folder the dialog would fall back to the working folder.
        if (!downloads.isEmpty() && QDir(downloads).exists())
            return downloads;
    }
    return QDir::homePath();
}

// The returned reference is good only while that chooser stays installed, as setCurrent() gives up
// the share held here.
FileChooser &FileChooser::current()
{
    if (!installed())
        installed() = std::make_shared<DialogFileChooser>();
    return *installed();
}

std::optional<QString> FileChooser::runDialog(QFileDialog *dialog)
{
    // exec() runs a nested event loop in which the parent window can be destroyed, taking its
    // child dialog along. The guarded pointer then becomes null, while the raw one would dangle.
    const QPointer<QFileDialog> alive(dialog);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!alive)
        return std::nullopt; // the window went away meanwhile
    const QStringList files = alive->selectedFiles();
    alive->deleteLater();
    // A cancelled dialog can still report a selection, for example the proposed name, so the
    // accepted flag is needed as well as the list.
    if (!accepted || files.isEmpty() || files.first().isEmpty())
        return std::nullopt;
    return files.first();
}

void FileChooser::setCurrent(std::shared_ptr<FileChooser> chooser)
{
    installed() = std::move(chooser);
}
