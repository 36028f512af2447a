#include "views/r2/R2BucketObjectsView.h"

#include "services/UserPreferencesService.h"
#include "viewmodels/R2Display.h"
#include "viewmodels/R2ViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ItemListPage.h"
#include "views/components/KitLabel.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SeparatorLine.h"
#include "views/r2/FileChooser.h"
#include "views/r2/R2ListModels.h"
#include "views/r2/R2ObjectRow.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

R2BucketObjectsView::R2BucketObjectsView(std::shared_ptr<R2ViewModel> viewModel, R2Bucket bucket, QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_bucket(std::move(bucket))
{
    setObjectName(QStringLiteral("R2BucketObjectsView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(separatorRule());
    column->addWidget(buildSearch());
    column->addWidget(separatorRule());
    column->addWidget(buildContent(), 1);

    connect(m_viewModel.get(), &R2ViewModel::objectsChanged, this, &R2BucketObjectsView::refresh);
    connect(m_viewModel.get(), &R2ViewModel::isLoadingObjectsChanged, this, &R2BucketObjectsView::refresh);
    connect(m_viewModel.get(), &R2ViewModel::objectsErrorMessageChanged, this, &R2BucketObjectsView::refresh);
    connect(m_viewModel.get(), &R2ViewModel::isMutatingChanged, this, &R2BucketObjectsView::refreshHeader);
    connect(m_viewModel.get(), &R2ViewModel::uploadProgressChanged, this, &R2BucketObjectsView::refreshHeader);

    // Each visit starts with no selection and the first page of this bucket.
    m_selectedObjects.clear();
    m_viewModel->selectBucket(m_bucket);
    refresh();
    refreshHeader();
}

R2BucketObjectsView::~R2BucketObjectsView() = default;

QWidget *R2BucketObjectsView::buildHeader()
{
    m_header = ItemListPage::buildHeader(QStringLiteral("objectsHeader"), QStringLiteral("Back to buckets"),
                                         m_bucket.name, QStringLiteral("bucketTitle"));
    connect(m_header.back, &QPushButton::clicked, this, &R2BucketObjectsView::backRequested);
    connect(m_header.deleteSelected, &QPushButton::clicked, this, &R2BucketObjectsView::confirmBulkDelete);
    QWidget *header = m_header.widget;

    // The running upload: a small spinner beside "Uploading <file>…".
    m_progress = new QWidget(header);
    m_progress->setObjectName(QStringLiteral("uploadProgress"));
    auto *progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(6);
    progressRow->addWidget(new ActivityIndicator(12, m_progress));
    m_progressText = new KitLabel(QString(), m_progress);
    m_progressText->setObjectName(QStringLiteral("uploadProgressText"));
    m_progressText->setPreferenceFont(12);
    progressRow->addWidget(m_progressText);
    m_header.row->addWidget(m_progress);

    auto *upload = new PrimaryButton(QStringLiteral("Upload File"), UserPreferencesService::shared().getPrimaryColor(),
                                     header);
    upload->setObjectName(QStringLiteral("uploadFileButton"));
    upload->setSymbol(QStringLiteral("arrow.up.doc"));
    connect(upload, &QPushButton::clicked, this, &R2BucketObjectsView::pickAndUploadFile);
    m_upload = upload;
    m_header.row->addWidget(upload);
    return header;
}

QWidget *R2BucketObjectsView::buildSearch()
{
    const auto search = ItemListPage::buildSearch(QStringLiteral("Search objects or filter by prefix..."),
                                                  QStringLiteral("objectsSearchBar"),
                                                  QStringLiteral("objectsSearchField"));
    m_search = search.field;
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        refresh();
        checkLastRowInView(true);
    });
    // Return lists the bucket again from the start, with the text as typed as the prefix.
    connect(m_search, &QLineEdit::returnPressed, this, &R2BucketObjectsView::reload);
    return search.host;
}

void R2BucketObjectsView::reload()
{
    const QString text = m_search->text();
    m_viewModel->loadObjects(text.isEmpty() ? std::nullopt : std::optional<QString>(text), true);
}

QWidget *R2BucketObjectsView::buildContent()
{
    m_page = ItemListPage::buildContent({QStringLiteral("objectsContent"), QStringLiteral("objectsErrorText"),
                                         QStringLiteral("objectsList"), QStringLiteral("objectsEmptyText"),
                                         QStringLiteral("doc")});
    connect(m_page.tryAgain, &QAbstractButton::clicked, this, &R2BucketObjectsView::reload);
    m_model = new R2ObjectsListModel(this);
    m_delegate = new R2ObjectRow(this);
    m_page.list->setModel(m_model);
    m_page.list->setItemDelegate(m_delegate);
    m_page.list->installEventFilter(this);
    connect(m_delegate, &R2ObjectRow::toggleSelectRequested, this,
            [this](const QModelIndex &index) { toggleSelection(index.data(R2ObjectsListModel::KeyRole).toString()); });
    connect(m_delegate, &R2ObjectRow::downloadRequested, this, [this](const QModelIndex &index) {
        if (const auto object = objectAt(index.row()))
            downloadObject(*object);
    });
    connect(m_delegate, &R2ObjectRow::deleteRequested, this, [this](const QModelIndex &index) {
        if (const auto object = objectAt(index.row()))
            confirmDelete(*object);
    });
    connect(m_page.list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkLastRowInView(true); });
    return m_page.stack;
}

R2BucketObjectsView::ContentState R2BucketObjectsView::contentState() const
{
    return ContentState(m_page.stack->currentIndex());
}

QMessageBox *R2BucketObjectsView::deleteConfirmation() const
{
    return m_deleteConfirmation;
}

QMessageBox *R2BucketObjectsView::bulkDeleteConfirmation() const
{
    return m_bulkConfirmation;
}

QString R2BucketObjectsView::selectedCountText() const
{
    return m_header.selectedCount->isHidden() ? QString() : m_header.selectedCount->text();
}

QString R2BucketObjectsView::uploadProgressText() const
{
    return m_progress->isHidden() ? QString() : m_progressText->text();
}

bool R2BucketObjectsView::isMoreSpinnerShown() const
{
    return !m_page.moreSpinner->isHidden();
}

QString R2BucketObjectsView::messageText() const
{
    return ItemListPage::messageText(m_page);
}

std::optional<R2Object> R2BucketObjectsView::objectAt(int row) const
{
    if (row < 0 || row >= m_filteredObjects.size())
        return std::nullopt;
    return m_filteredObjects[row];
}

void R2BucketObjectsView::refresh()
{
    const auto &objects = m_viewModel->objects();
    const QList<R2Object> filtered = R2ViewModel::filterObjects(objects, m_search->text());
    if (filtered != m_filteredObjects || m_model->rowCount() != filtered.size()) {
        const QString current = m_page.list->currentIndex().data(R2ObjectsListModel::KeyRole).toString();
        m_filteredObjects = filtered;
        m_model->setObjects(m_filteredObjects);
        for (int row = 0; row < m_filteredObjects.size(); ++row) {
            if (m_filteredObjects[row].key == current) {
                m_page.list->setCurrentIndex(m_model->index(row));
                break;
            }
        }
    }
    ContentState state;
    if (m_viewModel->isLoadingObjects() && objects.isEmpty()) {
        state = ContentState::loading;
    } else if (const auto &error = m_viewModel->objectsErrorMessage()) {
        state = ContentState::error;
        m_page.errorText->setText(*error);
    } else if (!m_filteredObjects.isEmpty()) {
        state = ContentState::objects;
    } else {
        state = ContentState::empty;
        m_page.emptyText->setText(m_search->text().isEmpty()
                                 ? QStringLiteral("No objects in this bucket")
                                 : QStringLiteral("No objects match \"%1\"").arg(m_search->text()));
    }
    m_page.stack->setCurrentIndex(int(state));
    m_page.moreSpinner->setVisible(state == ContentState::objects && m_viewModel->isLoadingObjects());
    refreshSelection();
    if (state == ContentState::objects)
        checkLastRowInView(false);
}

void R2BucketObjectsView::refreshHeader()
{
    const auto &progress = m_viewModel->uploadProgress();
    m_progress->setVisible(progress.has_value());
    m_progressText->setText(progress.value_or(QString()));
    m_upload->setEnabled(!m_viewModel->isMutating());
}

void R2BucketObjectsView::refreshSelection()
{
    // What a bulk delete would send: the selected objects that are loaded.
    const qsizetype count = m_viewModel->loadedObjects(m_selectedObjects).size();
    ItemListPage::showSelectionCount(m_header, count);
    m_model->setSelection(m_selectedObjects);
}

void R2BucketObjectsView::checkLastRowInView(bool force)
{
    if (m_filteredObjects.isEmpty() || m_page.stack->currentIndex() != int(ContentState::objects))
        return;
    const QString lastKey = m_filteredObjects.last().key;
    // A page whose objects the filter hides brings no new last row: nothing more is asked for until the
    // filter or the scrolling changes.
    if (!force && lastKey == m_lastRowAskedFor)
        return;
    if (!ItemListPage::isLastRowVisible(m_page.list, int(m_filteredObjects.size())))
        return;
    m_lastRowAskedFor = lastKey;
    m_viewModel->loadMoreObjectsIfNeeded();
}

void R2BucketObjectsView::toggleSelection(const QString &key)
{
    if (!m_selectedObjects.remove(key))
        m_selectedObjects.insert(key);
    refreshSelection();
}

void R2BucketObjectsView::pickAndUploadFile()
{
    if (m_viewModel->isMutating())
        return;
    const auto path = FileChooser::current().chooseFileToUpload(window());
    if (!path)
        return;
    // The file's bare name is the key: the search text is no prefix here.
    m_viewModel->uploadObject(*path, QFileInfo(*path).fileName(), [](bool) {});
}

void R2BucketObjectsView::downloadObject(const R2Object &object)
{
    const auto path = FileChooser::current().chooseDownloadPath(window(), R2Display::lastPathComponent(object.key));
    if (!path)
        return;
    m_viewModel->downloadObject(object, *path, [](bool) {});
}

void R2BucketObjectsView::confirmDelete(const R2Object &object)
{
    if (m_deleteConfirmation)
        return;
    auto *dialog = destructiveConfirmation(
        this, QStringLiteral("Delete Object"),
        QStringLiteral("This permanently deletes \"%1\". This cannot be undone.").arg(object.key),
        QStringLiteral("Delete \"%1\"").arg(R2Display::lastPathComponent(object.key)),
        [this, object] { m_viewModel->deleteObject(object, [](bool) {}); }, [] {});
    dialog->setObjectName(QStringLiteral("deleteObjectConfirmation"));
    m_deleteConfirmation = dialog;
    dialog->open();
}

void R2BucketObjectsView::confirmBulkDelete()
{
    if (m_bulkConfirmation)
        return;
    // The count is what will be sent: the selected objects that are loaded, hidden by the filter or not.
    const QList<R2Object> objects = m_viewModel->loadedObjects(m_selectedObjects);
    if (objects.isEmpty())
        return;
    const qsizetype n = objects.size();
    QPointer<R2BucketObjectsView> self(this);
    auto *dialog = destructiveConfirmation(
        this, QStringLiteral("Delete Selected Objects"),
        QStringLiteral("This permanently deletes %1 object(s). This cannot be undone.").arg(n),
        QStringLiteral("Delete %1 object(s)").arg(n),
        [this, self, objects] {
            m_viewModel->deleteObjects(objects, [self](bool) {
                if (!self)
                    return;
                self->m_selectedObjects.clear();
                self->refreshSelection();
            });
        },
        [] {});
    dialog->setObjectName(QStringLiteral("bulkDeleteConfirmation"));
    m_bulkConfirmation = dialog;
    dialog->open();
}

bool R2BucketObjectsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_page.list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const auto current = objectAt(m_page.list->currentIndex().row());
        if (key->key() == Qt::Key_Space && current) {
            toggleSelection(current->key);
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && current) {
            downloadObject(*current);
            return true;
        }
        if ((key->key() == Qt::Key_Delete || key->key() == Qt::Key_Backspace) && current) {
            confirmDelete(*current);
            return true;
        }
        if (key->key() == Qt::Key_Left && key->modifiers() == Qt::AltModifier) {
            emit backRequested();
            return true;
        }
    }
    if (watched == m_page.list && event->type() == QEvent::Resize)
        checkLastRowInView(true);
    return QWidget::eventFilter(watched, event);
}
