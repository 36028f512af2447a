/*
 * Lists one bucket's objects and adds upload, download and delete to the shared item list screen.
 * setup() ties that screen to the view model through member pointers. The constructor builds the
 * header and connects its signals before selecting the bucket, so changes caused by the selection
 * find the widgets in place. Uploads and downloads first ask FileChooser for a path, stop when
 * there is none, and otherwise leave the work to the view model, whose signals lead back to
 * refreshHeader().
 */
#include "views/r2/R2BucketObjectsView.h"

#include "models/HiddenCharacters.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/R2Display.h"
#include "viewmodels/R2ViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/r2/FileChooser.h"
#include "views/r2/R2ListModels.h"
#include "views/r2/R2ObjectRow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QListView>
#include <QPushButton>

// The groups are filled by position: names and header texts, then the view model members that
// supply, load and delete the items, then the wording for empty lists and deletion. Many
// neighbours are plain strings, so a swapped pair would still compile and only show up as wrong
// text on screen.
R2BucketObjectsView::Setup R2BucketObjectsView::setup()
{
    return {{QStringLiteral("R2BucketObjectsView"), QStringLiteral("objects"), QStringLiteral("bucketTitle"),
             QStringLiteral("Back to buckets"), QStringLiteral("Search objects or filter by prefix...")},
            {&R2ViewModel::objects, &R2ViewModel::isLoadingObjects, &R2ViewModel::objectsErrorMessage,
             {&R2ViewModel::objectsChanged, &R2ViewModel::isLoadingObjectsChanged,
              &R2ViewModel::objectsErrorMessageChanged},
             &R2ViewModel::loadObjects, &R2ViewModel::loadMoreObjectsIfNeeded, &R2ViewModel::deleteObjects,
             &R2Object::key, &R2ObjectsListModel::setObjects},
            {QStringLiteral("doc"), QStringLiteral("No objects in this bucket"),
             QStringLiteral("No objects match \"%1\""), QStringLiteral("Delete Selected Objects"),
             QStringLiteral("This permanently deletes %1. This cannot be undone."), QStringLiteral("Delete %1"),
             QStringLiteral("object"), QStringLiteral("objects")}};
}

// The base is initialised before the member, so bucket.name is read before the bucket is moved
// from. setup() can be called this early because it is static.
R2BucketObjectsView::R2BucketObjectsView(std::shared_ptr<R2ViewModel> viewModel, R2Bucket bucket, QWidget *parent)
    : ItemListScreenOf(std::move(viewModel), setup(), bucket.name, parent), m_bucket(std::move(bucket))
{
    QWidget *bar = header().widget;
    // The running upload: a small spinner beside "Uploading <file>…".
    m_progress = new QWidget(bar);
    m_progress->setObjectName(QStringLiteral("uploadProgress"));
    auto *progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(6);
    progressRow->addWidget(new ActivityIndicator(12, m_progress));
    m_progressText = new KitLabel(QString(), m_progress);
    m_progressText->setObjectName(QStringLiteral("uploadProgressText"));
    m_progressText->setPreferenceFont(12);
    progressRow->addWidget(m_progressText);

    auto *upload = new PrimaryButton(QStringLiteral("Upload File"), UserPreferencesService::shared().getPrimaryColor(),
                                     bar);
    upload->setObjectName(QStringLiteral("uploadFileButton"));
    upload->setSymbol(QStringLiteral("arrow.up.doc"));
    connect(upload, &QPushButton::clicked, this, &R2BucketObjectsView::pickAndUploadFile);
    m_upload = upload;
    assembleColumn({m_progress, upload});

    auto *rows = new R2ObjectRow(this);
    useRows(rows);
    connect(rows, &R2ObjectRow::downloadRequested, this, [this](const QModelIndex &index) { activateRow(index.row()); });
    connect(m_viewModel.get(), &R2ViewModel::isMutatingChanged, this, &R2BucketObjectsView::refreshHeader);
    connect(m_viewModel.get(), &R2ViewModel::uploadProgressChanged, this, &R2BucketObjectsView::refreshHeader);

    // Each visit starts with no selection and the first page of this bucket.
    m_viewModel->selectBucket(m_bucket);
    // Drawn once by hand, so the screen is right even if selecting the bucket changed nothing and
    // no signal came.
    refresh();
    refreshHeader();
}

// isHidden() reflects the widget's own flag, so the text is reported even while the window itself
// is not on screen; isVisible() would be false then.
QString R2BucketObjectsView::uploadProgressText() const
{
    return m_progress->isHidden() ? QString() : m_progressText->text();
}

// The spinner and the button follow different values: the first shows while there is a progress
// text, the second is off while the view model is mutating, whether or not there is progress to
// show.
void R2BucketObjectsView::refreshHeader()
{
    const auto &progress = m_viewModel->uploadProgress();
    m_progress->setVisible(progress.has_value());
    m_progressText->setText(progress.value_or(QString()));
    m_upload->setEnabled(!m_viewModel->isMutating());
}

// The result says whether the row held an object, not whether a download began: cancelling the
// save dialog still gives true.
bool R2BucketObjectsView::activateRow(int row)
{
    const auto object = itemAt(row);
    if (object)
        downloadObject(*object);
    return object.has_value();
}

void R2BucketObjectsView::pickAndUploadFile()
{
    // The button is disabled during a mutation, but this method is public and can be called
    // without it, so the check is repeated before a dialog opens.
    if (m_viewModel->isMutating())
        return;
    // Choosing "/home/me/docs/report.pdf" uploads under the key "report.pdf"; the folders are
    // dropped.
    const auto path = FileChooser::current().chooseFileToUpload(window());
    if (!path)
        return;
    // The file's bare name is the key: the search text is no prefix here.
    m_viewModel->uploadObject(*path, QFileInfo(*path).fileName(), [](bool) {});
}

void R2BucketObjectsView::downloadObject(const R2Object &object)
{
    // The name made from the key is only a proposal; the object is saved to the path the user
    // settles on.
    const auto path = FileChooser::current().chooseDownloadPath(window(), R2Display::proposedFileName(object.key));
    if (!path)
        return;
    m_viewModel->downloadObject(object, *path, [](bool) {});
}

// The action keeps its own copy of the object, since it runs when the user confirms, after this
// call has returned and the reference may no longer hold. The message names the full key, while
// the button carries only its last path component. Both go through shownName() for display, but
// the deletion uses the untouched object.
void R2BucketObjectsView::confirmDelete(const R2Object &object)
{
    openDeleteConfirmation(QStringLiteral("Delete Object"),
                           QStringLiteral("This permanently deletes \"%1\". This cannot be undone.").arg(shownName(object.key)),
                           QStringLiteral("Delete \"%1\"").arg(shownName(R2Display::lastPathComponent(object.key))),
                           QStringLiteral("deleteObjectConfirmation"),
                           [this, object] { m_viewModel->deleteObject(object, [](bool) {}); },
                           {shownName(object.key), shownName(R2Display::lastPathComponent(object.key))});
}
