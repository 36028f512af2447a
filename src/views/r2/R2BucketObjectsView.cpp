#include "views/r2/R2BucketObjectsView.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/R2Display.h"
#include "viewmodels/R2ViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/KitLabel.h"
#include "views/components/NativeIconButton.h"
#include "views/components/PrimaryButton.h"
#include "views/components/ResourceSearchBar.h"
#include "views/components/SymbolView.h"
#include "views/r2/FileChooser.h"
#include "views/r2/R2Confirmation.h"
#include "views/r2/R2ListModels.h"
#include "views/r2/R2ObjectRow.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

QFrame *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: %1; border: none;")
                            .arg(DesignSystem::color(C::separator).name(QColor::HexArgb)));
    return line;
}

} // namespace

R2BucketObjectsView::R2BucketObjectsView(std::shared_ptr<R2ViewModel> viewModel, R2Bucket bucket, QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_bucket(std::move(bucket))
{
    setObjectName(QStringLiteral("R2BucketObjectsView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(divider());
    column->addWidget(buildSearch());
    column->addWidget(divider());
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
    const auto &preferences = UserPreferencesService::shared();
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("objectsHeader"));
    header->setAutoFillBackground(true);
    QPalette palette = header->palette();
    palette.setColor(QPalette::Window, DesignSystem::color(C::controlBackground));
    header->setPalette(palette);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    m_back = new NativeIconButton(QStringLiteral("chevron.left"), preferences.getPrimaryColor(), header);
    m_back->setToolTip(QStringLiteral("Back to buckets"));
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &QPushButton::clicked, this, &R2BucketObjectsView::backRequested);
    row->addWidget(m_back);

    m_title = new KitLabel(m_bucket.name, header);
    m_title->setObjectName(QStringLiteral("bucketTitle"));
    m_title->setPreferenceFont(20, QFont::DemiBold);
    m_title->setElided(true);
    row->addWidget(m_title, 1);

    m_selectedCount = new KitLabel(QString(), header);
    m_selectedCount->setObjectName(QStringLiteral("selectedCount"));
    m_selectedCount->setPreferenceFont(12);
    m_selectedCount->setRole(C::secondaryLabel);
    row->addWidget(m_selectedCount);

    m_deleteSelected = new QPushButton(QStringLiteral("Delete Selected"), header);
    m_deleteSelected->setObjectName(QStringLiteral("deleteSelectedButton"));
    m_deleteSelected->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: 1px solid %1; border-radius: 6px;"
                                                   " padding: 4px 10px; background: transparent; }")
                                        .arg(DesignSystem::color(C::red).name()));
    connect(m_deleteSelected, &QPushButton::clicked, this, &R2BucketObjectsView::confirmBulkDelete);
    row->addWidget(m_deleteSelected);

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
    row->addWidget(m_progress);

    auto *upload = new PrimaryButton(QStringLiteral("Upload File"), preferences.getPrimaryColor(), header);
    upload->setObjectName(QStringLiteral("uploadFileButton"));
    upload->setSymbol(QStringLiteral("arrow.up.doc"));
    connect(upload, &QPushButton::clicked, this, &R2BucketObjectsView::pickAndUploadFile);
    m_upload = upload;
    row->addWidget(upload);
    return header;
}

QWidget *R2BucketObjectsView::buildSearch()
{
    auto *host = new QWidget;
    auto *row = new QHBoxLayout(host);
    row->setContentsMargins(16, 8, 16, 8);
    auto *bar = new ResourceSearchBar(QStringLiteral("Search objects or filter by prefix..."), host);
    bar->setObjectName(QStringLiteral("objectsSearchBar"));
    m_search = bar->lineEdit();
    m_search->setObjectName(QStringLiteral("objectsSearchField"));
    row->addWidget(bar);
    connect(m_search, &QLineEdit::textChanged, this, [this] {
        refresh();
        checkLastRowInView(true);
    });
    // Return lists the bucket again from the start, with the text as typed as the prefix.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        const QString text = m_search->text();
        m_viewModel->loadObjects(text.isEmpty() ? std::nullopt : std::optional<QString>(text), true);
    });
    return host;
}

QWidget *R2BucketObjectsView::buildContent()
{
    m_content = new QStackedWidget;
    m_content->setObjectName(QStringLiteral("objectsContent"));

    const auto centred = [](QWidget *page) {
        auto *column = new QVBoxLayout(page);
        column->setSpacing(12);
        column->addStretch(1);
        return column;
    };

    auto *loading = new QWidget;
    auto *loadingColumn = centred(loading);
    loadingColumn->addWidget(new ActivityIndicator(24, loading), 0, Qt::AlignHCenter);
    loadingColumn->addStretch(1);
    m_content->addWidget(loading);

    auto *error = new QWidget;
    auto *errorColumn = centred(error);
    m_errorText = new KitLabel(QString(), error);
    m_errorText->setObjectName(QStringLiteral("objectsErrorText"));
    m_errorText->setRole(C::secondaryLabel);
    m_errorText->setAlignment(Qt::AlignCenter);
    m_errorText->setWrapping(true);
    errorColumn->addWidget(m_errorText);
    errorColumn->addStretch(1);
    m_content->addWidget(error);

    auto *listPage = new QWidget;
    auto *listColumn = new QVBoxLayout(listPage);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    m_model = new R2ObjectsListModel(this);
    m_delegate = new R2ObjectRow(this);
    m_list = new QListView(listPage);
    m_list->setObjectName(QStringLiteral("objectsList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->installEventFilter(this);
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
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { checkLastRowInView(true); });
    listColumn->addWidget(m_list, 1);
    m_moreSpinner = new ActivityIndicator(14, listPage);
    m_moreSpinner->setObjectName(QStringLiteral("morePagesSpinner"));
    listColumn->addWidget(m_moreSpinner, 0, Qt::AlignHCenter);
    m_content->addWidget(listPage);

    auto *empty = new QWidget;
    auto *emptyColumn = centred(empty);
    emptyColumn->addWidget(new SymbolView(QStringLiteral("doc"), 28, DesignSystem::color(C::secondaryLabel, 0.6), empty), 0,
                           Qt::AlignHCenter);
    m_emptyText = new KitLabel(QString(), empty);
    m_emptyText->setObjectName(QStringLiteral("objectsEmptyText"));
    m_emptyText->setPreferenceFont(14);
    m_emptyText->setRole(C::secondaryLabel);
    m_emptyText->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyText);
    emptyColumn->addStretch(1);
    m_content->addWidget(empty);
    return m_content;
}

R2BucketObjectsView::ContentState R2BucketObjectsView::contentState() const
{
    return ContentState(m_content->currentIndex());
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
    return m_selectedCount->isHidden() ? QString() : m_selectedCount->text();
}

QString R2BucketObjectsView::uploadProgressText() const
{
    return m_progress->isHidden() ? QString() : m_progressText->text();
}

bool R2BucketObjectsView::isMoreSpinnerShown() const
{
    return !m_moreSpinner->isHidden();
}

QString R2BucketObjectsView::messageText() const
{
    switch (contentState()) {
    case ContentState::error: return m_errorText->text();
    case ContentState::empty: return m_emptyText->text();
    default: return {};
    }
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
        const QString current = m_list->currentIndex().data(R2ObjectsListModel::KeyRole).toString();
        m_filteredObjects = filtered;
        m_model->setObjects(m_filteredObjects);
        for (int row = 0; row < m_filteredObjects.size(); ++row) {
            if (m_filteredObjects[row].key == current) {
                m_list->setCurrentIndex(m_model->index(row));
                break;
            }
        }
    }
    ContentState state;
    if (m_viewModel->isLoadingObjects() && objects.isEmpty()) {
        state = ContentState::loading;
    } else if (const auto &error = m_viewModel->objectsErrorMessage()) {
        state = ContentState::error;
        m_errorText->setText(*error);
    } else if (!m_filteredObjects.isEmpty()) {
        state = ContentState::objects;
    } else {
        state = ContentState::empty;
        m_emptyText->setText(m_search->text().isEmpty()
                                 ? QStringLiteral("No objects in this bucket")
                                 : QStringLiteral("No objects match \"%1\"").arg(m_search->text()));
    }
    m_content->setCurrentIndex(int(state));
    m_moreSpinner->setVisible(state == ContentState::objects && m_viewModel->isLoadingObjects());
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
    m_selectedCount->setText(QStringLiteral("%1 selected").arg(count));
    m_selectedCount->setVisible(count > 0);
    m_deleteSelected->setVisible(count > 0);
    m_model->setSelection(m_selectedObjects);
}

void R2BucketObjectsView::checkLastRowInView(bool force)
{
    if (m_filteredObjects.isEmpty() || m_content->currentIndex() != int(ContentState::objects))
        return;
    const QString lastKey = m_filteredObjects.last().key;
    // A page whose objects the filter hides brings no new last row: nothing more is asked for until the
    // filter or the scrolling changes.
    if (!force && lastKey == m_lastRowAskedFor)
        return;
    const QRect rect = m_list->visualRect(m_model->index(int(m_filteredObjects.size()) - 1));
    if (!rect.isValid() || !m_list->viewport()->rect().intersects(rect))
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
    auto *dialog = r2Confirmation(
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
    auto *dialog = r2Confirmation(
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
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const auto current = objectAt(m_list->currentIndex().row());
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
    if (watched == m_list && event->type() == QEvent::Resize)
        checkLastRowInView(true);
    return QWidget::eventFilter(watched, event);
}
