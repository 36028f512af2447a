/*
 * Fits the shared account list section to R2: the setup gives it texts, object names and roles,
 * and the overrides give it loading, rows and actions. Data flows from the view model through
 * refresh(), which filters and pages the buckets, into the list model. Row numbers count within
 * that shown page, so bucketAt() turns them into buckets before one is opened or deleted. The name
 * being typed is kept by the screen and not the sheet, so it outlives a sheet that closes after a
 * failed request.
 */
#include "views/r2/R2View.h"

#include "models/HiddenCharacters.h"
#include "viewmodels/R2ViewModel.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ListScaffold.h"
#include "views/r2/R2BucketObjectsView.h"
#include "views/r2/R2BucketSheet.h"
#include "views/r2/R2ListModels.h"

#include <QListView>
#include <QMenu>
#include <QMessageBox>

namespace {

// The two roles have to be ones that R2BucketsListModel::data() answers, since an unknown role
// yields an empty value.
AccountListSection::Setup r2Setup()
{
    return {
        .screenName = QStringLiteral("R2View"),
        .headerName = QStringLiteral("r2Header"),
        .title = QStringLiteral("R2 Storage"),
        .subtitle = QStringLiteral("Object storage buckets for this account"),
        .createTip = QStringLiteral("Create bucket"),
        .createName = QStringLiteral("createBucketButton"),
        .toggleName = QStringLiteral("bucketsModeToggle"),
        .searchPlaceholder = QStringLiteral("Search buckets..."),
        .searchName = QStringLiteral("bucketsSearchBar"),
        .errorName = QStringLiteral("bucketsErrorText"),
        .symbol = QStringLiteral("shippingbox"),
        .emptyText = QStringLiteral("No R2 buckets"),
        .emptyCreateText = QStringLiteral("Create Bucket"),
        .emptyCreateName = QStringLiteral("emptyCreateBucketButton"),
        .noMatchName = QStringLiteral("bucketsNoMatchText"),
        .noMatchText = QStringLiteral("No buckets match \"%1\""),
        .listName = QStringLiteral("bucketsList"),
        .pagingName = QStringLiteral("bucketsPaging"),
        .resourcesName = QStringLiteral("R2 buckets"),
        .titleRole = R2BucketsListModel::NameRole,
        .subtitleRole = R2BucketsListModel::LocationRole,
        .gridSubtitleSize = 12,
    };
}

} // namespace

// The base class receives the list model first, and m_model is the same object fetched back
// through listModel(), which is what makes the static_cast valid.
R2View::R2View(const std::optional<QString> &token, const std::optional<QString> &accountId, QWidget *parent)
    : AccountListSection(r2Setup(), new R2BucketsListModel, token, accountId, parent),
      m_viewModel(std::make_shared<R2ViewModel>()), m_model(static_cast<R2BucketsListModel *>(listModel()))
{
    connect(m_viewModel.get(), &R2ViewModel::bucketsChanged, this, &R2View::refresh);
    connect(m_viewModel.get(), &R2ViewModel::isLoadingBucketsChanged, this, &R2View::refresh);
    connect(m_viewModel.get(), &R2ViewModel::bucketsErrorMessageChanged, this, &R2View::refresh);
    // A base constructor cannot reach this class's override, and refresh() needs both members set,
    // so the first fill happens here.
    refresh();
}

R2View::~R2View() = default;

void R2View::load(const QString &token, const QString &accountId)
{
    m_viewModel->loadBuckets(token, accountId);
}

void R2View::switchAccount(const QString &token, const QString &accountId)
{
    m_viewModel->switchAccount(token, accountId);
}

R2BucketSheet *R2View::createSheet() const
{
    // The cast holds because showCreateSheet() opens nothing but an R2BucketSheet. With no sheet
    // up, null stays null.
    return static_cast<R2BucketSheet *>(sheet());
}

void R2View::reloadDetail()
{
    if (auto *objects = objectsView())
        objects->reload();
}

R2BucketObjectsView *R2View::objectsView() const
{
    return static_cast<R2BucketObjectsView *>(pushedDetail());
}

QList<R2Bucket> R2View::filteredBuckets() const
{
    return R2ViewModel::filterBuckets(m_viewModel->buckets(), searchText());
}

// The conversion goes by number, with loading as 0 and buckets as 4. A state added to or moved in
// one enum alone would make the rest mean something else.
R2View::ContentState R2View::contentState() const
{
    // The scaffold's cascade in the same order.
    return ContentState(int(scaffold()->state()));
}

R2Bucket R2View::bucketAt(int row) const
{
    // There is no range check, so the row must come from the model's current list. The copy stays
    // valid after a later reset.
    return m_model->buckets()[row];
}

void R2View::refresh()
{
    static const QList<R2Bucket> none;
    // Without an account the list counts as empty, whatever the view model still holds.
    const auto &all = hasAccount() ? m_viewModel->buckets() : none;
    showFrame(!all.isEmpty(), m_viewModel->bucketsErrorMessage());
    const QList<R2Bucket> shown =
        scaffold()->clientPage(all, searchText(), [](const R2Bucket &b) { return b.name; },
                               m_viewModel->isLoadingBuckets(), m_viewModel->bucketsErrorMessage().has_value());
    // refresh() also runs when only the loading flag or the error changes. Skipping equal rows
    // spares the view a reset in those cases.
    if (shown != m_model->buckets())
        replaceRows(R2BucketsListModel::NameRole, [&] { m_model->setBuckets(shown); });
}

void R2View::openRow(int row)
{
    openBucket(bucketAt(row));
}

void R2View::openBucket(const R2Bucket &bucket)
{
    // A detail that is already open wins, so a second activation does not stack another browser on
    // top.
    if (pushedDetail())
        return;
    auto *objects = new R2BucketObjectsView(m_viewModel, bucket, this);
    connect(objects, &R2BucketObjectsView::backRequested, this, &R2View::popToBuckets);
    pushDetail(objects, objects->objectsView());
}

void R2View::showCreateSheet()
{
    if (sheet() || !hasAccount())
        return;
    // The callbacks may run after the screen is gone, the request's reply above all, so each tests
    // this guarded pointer before touching a member.
    QPointer<R2View> self(this);
    // The name typed before a failed attempt shows again; the sheet stays up while the request runs.
    auto *created = new R2BucketSheet(
        m_viewModel, m_newBucketName,
        [self](const QString &name) {
            if (!self)
                return;
            self->m_viewModel->createBucket(name, std::nullopt, [self](bool success) {
                if (!self)
                    return;
                // Either result closes the sheet, but only success clears the name: after "logs"
                // fails, the next sheet opens with "logs" in its field.
                if (success)
                    self->m_newBucketName.clear();
                self->closeSheet();
            });
        },
        [self] {
            if (!self)
                return;
            // A cancel, unlike a failure, drops the typed name, so the next sheet starts blank.
            self->m_newBucketName.clear();
            self->closeSheet();
        },
        this);
    connect(created, &R2BucketSheet::textEdited, this, [this](const QString &text) { m_newBucketName = text; });
    openSheet(created);
}

void R2View::confirmDelete(const R2Bucket &bucket)
{
    if (deleteConfirmation())
        return;
    // The texts use shownName(), but the deletion gets the bucket itself, captured by value so
    // that a list refresh under the open dialog cannot change its target.
    auto *dialog = destructiveConfirmation(
        this, QStringLiteral("Delete Bucket"),
        QStringLiteral("The bucket \"%1\" must be empty before it can be deleted. This cannot be undone.").arg(shownName(bucket.name)),
        QStringLiteral("Delete \"%1\"").arg(shownName(bucket.name)),
        [this, bucket] { m_viewModel->deleteBucket(bucket, [](bool) {}); }, [] {}, {shownName(bucket.name)});
    dialog->setObjectName(QStringLiteral("deleteBucketConfirmation"));
    openConfirmation(dialog);
}

void R2View::addRowActions(QMenu *menu, int row)
{
    // The bucket is fixed when the menu is built. Looking the row up at the click could hit
    // another bucket if the list had changed meanwhile.
    menu->addAction(QStringLiteral("Delete"), this, [this, bucket = bucketAt(row)] { confirmDelete(bucket); });
}

void R2View::deleteRow(int row)
{
    confirmDelete(bucketAt(row));
}
