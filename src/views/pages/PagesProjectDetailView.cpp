// Past 600 lines as one screen: its sections, rows and their actions' confirmations share the view's state.
#include "views/pages/PagesProjectDetailView.h"

#include "config/DesignSystem.h"
#include "models/BoundedText.h"
#include "models/HiddenCharacters.h"
#include "models/Paging.h"
#include "platform/Symbols.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/PagesViewModel.h"
#include "views/components/AccountStatePages.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/AppearanceFollower.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/KitLabel.h"
#include "views/components/LinkButton.h"
#include "views/components/NativeIconButton.h"
#include "views/components/PlainText.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SectionHeader.h"
#include "views/components/SeparatorLine.h"
#include "views/components/ServerText.h"
#include "views/components/SymbolView.h"
#include "views/components/ElidedName.h"
#include "views/components/ClientPaginationBar.h"
#include "views/pages/PagesSheets.h"
#include "views/pages/PagesText.h"

#include <QDesktopServices>
#include <QSignalBlocker>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

using C = DesignSystem::Color;

// The coloured dot of a deployment's status.
class StatusDot : public QWidget
{
public:
    StatusDot(C role, QWidget *parent) : QWidget(parent), m_role(role) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignSystem::color(m_role));
        p.drawEllipse(rect());
    }

private:
    C m_role;
};

C dotColor(const QString &name)
{
    if (name == QLatin1String("green"))
        return C::green;
    if (name == QLatin1String("orange"))
        return C::orange;
    if (name == QLatin1String("red"))
        return C::red;
    return C::gray;
}

KitLabel *label(const QString &text, qreal size, C role, QFont::Weight weight = QFont::Normal)
{
    auto *l = new KitLabel(text);
    l->setPreferenceFont(size, weight);
    l->setRole(role);
    return l;
}

// A line of a server's text: its whole width while the row has room, cut in its middle when it has not.
KitLabel *cutLine(KitLabel *l)
{
    l->setElided(true, Qt::ElideMiddle);
    l->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    return l;
}

// A section's four faces: a spinner, the rows in a rounded box, the empty text, a failed read's error with
// "Try Again" (its label named `objectName` + "Error").
QStackedWidget *sectionContent(QVBoxLayout **rows, const QString &emptyText, const QString &objectName,
                               std::function<void()> retry)
{
    auto *stack = new QStackedWidget;
    stack->setObjectName(objectName);

    auto *loading = new QWidget;
    auto *loadingRow = new QHBoxLayout(loading);
    loadingRow->setContentsMargins(10, 10, 10, 10);
    loadingRow->addWidget(new ActivityIndicator(16, loading), 0, Qt::AlignCenter);
    stack->addWidget(loading);

    auto *box = new RoundedPanel;
    box->setRadius(8);
    box->setFill(C::controlBackground);
    *rows = new QVBoxLayout(box);
    (*rows)->setContentsMargins(0, 0, 0, 0);
    (*rows)->setSpacing(0);
    stack->addWidget(box);

    auto *empty = new QWidget;
    auto *emptyRow = new QHBoxLayout(empty);
    emptyRow->setContentsMargins(10, 10, 10, 10);
    emptyRow->addWidget(label(emptyText, 12, C::secondaryLabel));
    emptyRow->addStretch(1);
    stack->addWidget(empty);

    auto *failed = new QWidget;
    auto *failedRow = new QHBoxLayout(failed);
    failedRow->setContentsMargins(10, 10, 10, 10);
    auto *error = label(QString(), 12, C::secondaryLabel);
    error->setObjectName(objectName + QStringLiteral("Error"));
    error->setWrapping(true);
    failedRow->addWidget(error, 1);
    failedRow->addWidget(tryAgainButton(objectName + QStringLiteral("TryAgain"), std::move(retry)), 0, Qt::AlignTop);
    stack->addWidget(failed);
    return stack;
}

ClientPaginationBar *sectionPaging(const QString &objectName)
{
    auto *bar = new ClientPaginationBar;
    bar->setObjectName(objectName);
    return bar;
}

// The items of the bar's page, its counts set; a page past the end (the list got shorter) is its last.
template <typename T>
QList<T> shownPage(ClientPaginationBar *bar, const QList<T> &items)
{
    const QSignalBlocker quiet(bar); // the caller is drawing this page already
    bar->setCurrentPage(int(std::min<qint64>(bar->currentPage(), totalPages(items.size(), bar->perPage()))));
    const QList<T> shown = page(items, bar->currentPage(), bar->perPage());
    bar->setCounts(int(items.size()), int(shown.size()));
    return shown;
}

void clearRows(QVBoxLayout *rows)
{
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// Only http and https addresses leave the application.
void openLink(const QString &text)
{
    if (const auto url = PagesText::webLink(text))
        QDesktopServices::openUrl(*url);
}

} // namespace

PagesProjectDetailView::PagesProjectDetailView(std::shared_ptr<PagesViewModel> viewModel, PagesProject project,
                                               QWidget *parent)
    : QWidget(parent), m_viewModel(std::move(viewModel)), m_project(std::move(project))
{
    setObjectName(QStringLiteral("PagesProjectDetailView"));
    setFocusPolicy(Qt::StrongFocus);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(separatorRule());

    auto *scroll = new QScrollArea(this);
    scroll->setFocusPolicy(Qt::NoFocus); // a panel: Tab goes to its controls
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *body = new QWidget;
    auto *sections = new QVBoxLayout(body);
    sections->setContentsMargins(24, 24, 24, 24);
    sections->setSpacing(20);
    sections->addWidget(buildDeploymentsSection());
    sections->addWidget(buildDomainsSection());
    sections->addWidget(buildEnvVarsSection());
    sections->addStretch(1);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    connect(m_viewModel.get(), &PagesViewModel::deploymentsChanged, this, &PagesProjectDetailView::refreshDeployments);
    connect(m_viewModel.get(), &PagesViewModel::isLoadingDeploymentsChanged, this,
            &PagesProjectDetailView::refreshDeployments);
    connect(m_viewModel.get(), &PagesViewModel::domainsChanged, this, &PagesProjectDetailView::refreshDomains);
    connect(m_viewModel.get(), &PagesViewModel::isLoadingDomainsChanged, this, &PagesProjectDetailView::refreshDomains);
    connect(m_viewModel.get(), &PagesViewModel::deploymentsErrorChanged, this, &PagesProjectDetailView::refreshDeployments);
    connect(m_viewModel.get(), &PagesViewModel::domainsErrorChanged, this, &PagesProjectDetailView::refreshDomains);

    // This project becomes the selected one before anything is drawn: never another project's rows.
    m_viewModel->setSelectedProject(m_project);
    refreshDeployments();
    refreshDomains();
}

PagesProjectDetailView::~PagesProjectDetailView()
{
    // Sheets and dialogs are window-modal children of the window, not of this screen.
    if (m_domainSheet)
        m_domainSheet->deleteLater();
    if (m_envVarSheet)
        m_envVarSheet->deleteLater();
}

void PagesProjectDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_viewModel->setSelectedProject(m_project);
    m_viewModel->loadDeployments();
    m_viewModel->loadDomains();
}

void PagesProjectDetailView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape || (event->key() == Qt::Key_Left && event->modifiers() & Qt::AltModifier)) {
        emit backRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

QWidget *PagesProjectDetailView::buildHeader()
{
    const auto &preferences = UserPreferencesService::shared();
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("projectHeader"));
    header->setAutoFillBackground(true);
    followPaletteColor(header, QPalette::Window, C::controlBackground);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);

    auto *back = new NativeIconButton(QStringLiteral("chevron.left"), preferences.getPrimaryColor(), header);
    back->setToolTip(QStringLiteral("Back to projects"));
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QAbstractButton::clicked, this, &PagesProjectDetailView::backRequested);
    row->addWidget(back);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto *name = label(shownRowText(m_project.name), 20, C::primaryLabel, QFont::DemiBold);
    name->setObjectName(QStringLiteral("projectName"));
    name->setElided(true, Qt::ElideMiddle);
    offerWholeName(name);
    titles->addWidget(name);
    if (const auto link = PagesText::projectLink(m_project)) {
        const QString text = QStringLiteral("https://") + *m_project.subdomain;
        auto *address = new LinkButton(BoundedText::shown(text, BoundedText::valueChars), header);
        address->setObjectName(QStringLiteral("projectAddress"));
        address->setFont(preferences.getFont(12));
        address->setContentPadding(0, 0);
        address->setToolTip(plainToolTip(BoundedText::shown(text, BoundedText::fieldChars)));
        connect(address, &QAbstractButton::clicked, this, [text] { openLink(text); });
        titles->addWidget(address, 0, Qt::AlignLeft);
    }
    row->addLayout(titles, 1);
    return header;
}

QWidget *PagesProjectDetailView::buildDeploymentsSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(sectionHeader(QStringLiteral("Deployments")));
    m_deploymentsContent = sectionContent(&m_deploymentRows, QStringLiteral("No deployments yet."),
                                          QStringLiteral("deploymentsContent"), [this] { m_viewModel->loadDeployments(); });
    column->addWidget(m_deploymentsContent);
    m_deploymentsPaging = sectionPaging(QStringLiteral("deploymentsPaging"));
    connect(m_deploymentsPaging, &ClientPaginationBar::currentPageChanged, this, &PagesProjectDetailView::refreshDeployments);
    connect(m_deploymentsPaging, &ClientPaginationBar::perPageChanged, this, &PagesProjectDetailView::refreshDeployments);
    column->addWidget(m_deploymentsPaging);
    return section;
}

QWidget *PagesProjectDetailView::buildDomainsSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(sectionHeader(QStringLiteral("Custom Domains")));
    titleRow->addStretch(1);
    auto *add = new LinkButton(QStringLiteral("Add Domain"), section);
    add->setObjectName(QStringLiteral("addDomainButton"));
    add->setSymbol(QStringLiteral("plus"));
    add->setContentPadding(0, 0);
    connect(add, &QAbstractButton::clicked, this, &PagesProjectDetailView::showAddDomainSheet);
    titleRow->addWidget(add);
    column->addLayout(titleRow);
    m_domainsContent = sectionContent(&m_domainRows, QStringLiteral("No custom domains attached to this project."),
                                      QStringLiteral("domainsContent"), [this] { m_viewModel->loadDomains(); });
    column->addWidget(m_domainsContent);
    m_domainsPaging = sectionPaging(QStringLiteral("domainsPaging"));
    connect(m_domainsPaging, &ClientPaginationBar::currentPageChanged, this, &PagesProjectDetailView::refreshDomains);
    connect(m_domainsPaging, &ClientPaginationBar::perPageChanged, this, &PagesProjectDetailView::refreshDomains);
    column->addWidget(m_domainsPaging);
    return section;
}

QWidget *PagesProjectDetailView::buildEnvVarsSection()
{
    auto *section = new QWidget;
    auto *column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(sectionHeader(QStringLiteral("Environment Variables")));
    titleRow->addStretch(1);
    auto *add = new LinkButton(QStringLiteral("Add Variable"), section);
    add->setObjectName(QStringLiteral("addVariableButton"));
    add->setSymbol(QStringLiteral("plus"));
    add->setContentPadding(0, 0);
    connect(add, &QAbstractButton::clicked, this, &PagesProjectDetailView::showEnvVarSheet);
    titleRow->addWidget(add);
    column->addLayout(titleRow);
    auto *hint = new KitLabel(QStringLiteral("Set for production or preview deployments. Secret values are write-only."));
    hint->setSystemFont(11);
    hint->setRole(C::secondaryLabel);
    hint->setWrapping(true);
    column->addWidget(hint);
    return section;
}

QWidget *PagesProjectDetailView::deploymentRow(const PagesDeployment &deployment)
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("deploymentRow"));
    host->setProperty("deploymentId", deployment.id);
    auto *hostColumn = new QVBoxLayout(host);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    hostColumn->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    row->addWidget(new StatusDot(dotColor(deployment.statusColorName()), host), 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    line->addWidget(cutLine(label(PagesText::environmentText(deployment), 12, C::primaryLabel, QFont::DemiBold)));
    line->addWidget(cutLine(label(PagesText::stageStatusText(deployment), 10, C::secondaryLabel)));
    line->addStretch(1);
    texts->addLayout(line);
    texts->addWidget(cutLine(label(PagesText::dateText(deployment.createdOn), 10, C::secondaryLabel)));
    row->addLayout(texts, 1);

    if (deployment.url && PagesText::webLink(*deployment.url)) {
        auto *open = new LinkButton(QString(), host);
        open->setSymbol(QStringLiteral("arrow.up.right.square"));
        open->setToolTip(QStringLiteral("Open deployment"));
        open->setContentPadding(4, 4);
        connect(open, &QAbstractButton::clicked, this, [url = *deployment.url] { openLink(url); });
        row->addWidget(open);
    }

    auto *more = new LinkButton(QString(), host);
    more->setObjectName(QStringLiteral("deploymentMenuButton"));
    more->setSymbol(QStringLiteral("ellipsis.circle"));
    more->setColor(DesignSystem::color(C::secondaryLabel));
    more->setToolTip(QStringLiteral("Deployment actions"));
    more->setContentPadding(4, 4);
    const QString id = deployment.id;
    connect(more, &QAbstractButton::clicked, this, [this, more, id] {
        if (QMenu *menu = deploymentMenu(id))
            menu->popup(more->mapToGlobal(QPoint(0, more->height())));
    });
    row->addWidget(more);
    hostColumn->addLayout(row);
    hostColumn->addWidget(separatorRule());
    return host;
}

QMenu *PagesProjectDetailView::deploymentMenu(const QString &deploymentId)
{
    const auto &list = m_viewModel->deployments();
    const auto it = std::find_if(list.begin(), list.end(), [&](const PagesDeployment &d) { return d.id == deploymentId; });
    if (it == list.end())
        return nullptr;
    const PagesDeployment deployment = *it;
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("deploymentMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Retry"), this, [this, deployment] { retry(deployment); });
    menu->addAction(QStringLiteral("Rollback to This"), this, [this, deployment] { confirmRollback(deployment); });
    menu->addSeparator();
    QAction *remove = menu->addAction(QStringLiteral("Delete"), this, [this, deployment] { confirmDeleteDeployment(deployment); });
    remove->setIcon(Symbols::icon(QStringLiteral("trash")));
    return menu;
}

QWidget *PagesProjectDetailView::domainRow(const PagesDomain &domain)
{
    auto *host = new QWidget;
    host->setObjectName(QStringLiteral("domainRow"));
    host->setProperty("domainName", domain.name);
    auto *hostColumn = new QVBoxLayout(host);
    hostColumn->setContentsMargins(0, 0, 0, 0);
    hostColumn->setSpacing(0);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(8);
    row->addWidget(new SymbolView(QStringLiteral("globe"), 14, C::secondaryLabel, host));
    auto *name = label(shownName(domain.name), 14, C::primaryLabel);
    name->setElided(true, Qt::ElideMiddle);
    offerWholeName(name);
    row->addWidget(name, 1);
    row->addWidget(cutLine(label(PagesText::domainStatusText(domain), 10, C::secondaryLabel)));
    auto *trash = new LinkButton(QString(), host);
    trash->setObjectName(QStringLiteral("removeDomainButton"));
    trash->setSymbol(QStringLiteral("trash"));
    trash->setColor(DesignSystem::color(C::red));
    const QString removeName = QStringLiteral("Remove %1").arg(BoundedText::shown(domain.name, BoundedText::fieldChars));
    trash->setToolTip(plainToolTip(removeName));
    trash->setAccessibleName(removeName);
    trash->setContentPadding(4, 4);
    connect(trash, &QAbstractButton::clicked, this, [this, domain] { confirmRemoveDomain(domain); });
    row->addWidget(trash);
    hostColumn->addLayout(row);
    hostColumn->addWidget(separatorRule());
    return host;
}

PagesAddDomainSheet *PagesProjectDetailView::addDomainSheet() const
{
    return m_domainSheet;
}

PagesEnvVarSheet *PagesProjectDetailView::envVarSheet() const
{
    return m_envVarSheet;
}

QMessageBox *PagesProjectDetailView::confirmation() const
{
    return m_confirmation;
}

PagesProjectDetailView::SectionState PagesProjectDetailView::deploymentsState() const
{
    return SectionState(m_deploymentsContent->currentIndex());
}

PagesProjectDetailView::SectionState PagesProjectDetailView::domainsState() const
{
    return SectionState(m_domainsContent->currentIndex());
}

void PagesProjectDetailView::refreshDeployments()
{
    clearRows(m_deploymentRows);
    m_deploymentsPaging->setCounts(0, 0); // shown with rows only
    const auto &deployments = m_viewModel->deployments();
    if (m_viewModel->isLoadingDeployments()) {
        m_deploymentsContent->setCurrentIndex(int(SectionState::loading));
        return;
    }
    if (const auto &error = m_viewModel->deploymentsError()) {
        setServerText(m_deploymentsContent->findChild<QLabel *>(QStringLiteral("deploymentsContentError")), *error);
        m_deploymentsContent->setCurrentIndex(int(SectionState::failed));
        return;
    }
    if (deployments.isEmpty()) {
        m_deploymentsContent->setCurrentIndex(int(SectionState::empty));
        return;
    }
    for (const PagesDeployment &deployment : shownPage(m_deploymentsPaging, deployments))
        m_deploymentRows->addWidget(deploymentRow(deployment));
    m_deploymentsContent->setCurrentIndex(int(SectionState::rows));
}

void PagesProjectDetailView::refreshDomains()
{
    clearRows(m_domainRows);
    m_domainsPaging->setCounts(0, 0);
    const auto &domains = m_viewModel->domains();
    if (m_viewModel->isLoadingDomains()) {
        m_domainsContent->setCurrentIndex(int(SectionState::loading));
        return;
    }
    if (const auto &error = m_viewModel->domainsError()) {
        setServerText(m_domainsContent->findChild<QLabel *>(QStringLiteral("domainsContentError")), *error);
        m_domainsContent->setCurrentIndex(int(SectionState::failed));
        return;
    }
    if (domains.isEmpty()) {
        m_domainsContent->setCurrentIndex(int(SectionState::empty));
        return;
    }
    for (const PagesDomain &domain : shownPage(m_domainsPaging, domains))
        m_domainRows->addWidget(domainRow(domain));
    m_domainsContent->setCurrentIndex(int(SectionState::rows));
}

namespace {

// The parts of a deployment's name that come from the server, as its confirmation shows them.
QStringList deploymentNames(const PagesDeployment &deployment)
{
    QStringList names{shownName(deployment.id.left(8))};
    if (deployment.url && !deployment.url->isEmpty())
        names << shownName(*deployment.url);
    return names;
}

} // namespace

// ---- Actions ----------------------------------------------------------------------------------------

void PagesProjectDetailView::retry(const PagesDeployment &deployment)
{
    m_viewModel->retryDeployment(deployment, [](bool) {});
}

void PagesProjectDetailView::askToConfirm(const QString &objectName, const QString &title, const QString &message,
                                          const QString &confirm, std::function<void()> onConfirm,
                                          const QStringList &names)
{
    if (m_confirmation && m_confirmation->isVisible())
        return;
    auto *dialog = destructiveConfirmation(this, title, message, confirm, std::move(onConfirm), [] {}, names);
    dialog->setObjectName(objectName);
    m_confirmation = dialog;
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_confirmation == dialog)
            m_confirmation = nullptr;
        dialog->deleteLater();
    });
    dialog->open();
}

void PagesProjectDetailView::confirmRollback(const PagesDeployment &deployment)
{
    m_deploymentToRollback = deployment;
    QPointer<PagesProjectDetailView> self(this);
    askToConfirm(QStringLiteral("rollbackConfirmation"), QStringLiteral("Rollback to This Deployment"),
                 QStringLiteral("Production traffic will be routed to this deployment instead of the current one.\n\n")
                     + PagesText::deploymentName(deployment),
                 QStringLiteral("Rollback"), [self] {
                     if (!self || !self->m_deploymentToRollback)
                         return;
                     self->m_viewModel->rollbackDeployment(*self->m_deploymentToRollback, [self](bool) {
                         if (self)
                             self->m_deploymentToRollback.reset();
                     });
                 },
                 deploymentNames(deployment));
    if (m_confirmation)
        connect(m_confirmation, &QMessageBox::rejected, this, [this] { m_deploymentToRollback.reset(); });
}

void PagesProjectDetailView::confirmDeleteDeployment(const PagesDeployment &deployment)
{
    m_deploymentToDelete = deployment;
    QPointer<PagesProjectDetailView> self(this);
    askToConfirm(QStringLiteral("deleteDeploymentConfirmation"), QStringLiteral("Delete Deployment"),
                 QStringLiteral("This permanently deletes this deployment. This cannot be undone.\n\n")
                     + PagesText::deploymentName(deployment),
                 QStringLiteral("Delete"), [self] {
                     if (!self || !self->m_deploymentToDelete)
                         return;
                     self->m_viewModel->deleteDeployment(*self->m_deploymentToDelete, [self](bool) {
                         if (self)
                             self->m_deploymentToDelete.reset();
                     });
                 },
                 deploymentNames(deployment));
    if (m_confirmation)
        connect(m_confirmation, &QMessageBox::rejected, this, [this] { m_deploymentToDelete.reset(); });
}

void PagesProjectDetailView::confirmRemoveDomain(const PagesDomain &domain)
{
    m_domainToDelete = domain;
    QPointer<PagesProjectDetailView> self(this);
    askToConfirm(QStringLiteral("removeDomainConfirmation"), QStringLiteral("Remove Domain"),
                 QStringLiteral("\"%1\" will stop pointing to this Pages project.").arg(shownName(domain.name)),
                 QStringLiteral("Remove \"%1\"").arg(shownName(domain.name)), [self] {
                     if (!self || !self->m_domainToDelete)
                         return;
                     self->m_viewModel->deleteDomain(*self->m_domainToDelete, [self](bool) {
                         if (self)
                             self->m_domainToDelete.reset();
                     });
                 },
                 {shownName(domain.name)});
    if (m_confirmation)
        connect(m_confirmation, &QMessageBox::rejected, this, [this] { m_domainToDelete.reset(); });
}

void PagesProjectDetailView::showAddDomainSheet()
{
    if (m_domainSheet && m_domainSheet->isVisible())
        return;
    const std::weak_ptr<PagesViewModel> model = m_viewModel;
    auto *sheet = new PagesAddDomainSheet(
        [model](const QString &name) {
            if (const auto vm = model.lock())
                vm->addDomain(name, [](bool) {});
        },
        window());
    // Every opening starts from empty fields: a closed sheet goes.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    m_domainSheet = sheet;
    sheet->open();
}

void PagesProjectDetailView::showEnvVarSheet()
{
    if (m_envVarSheet && m_envVarSheet->isVisible())
        return;
    const std::weak_ptr<PagesViewModel> model = m_viewModel;
    auto *sheet = new PagesEnvVarSheet(
        [model](const QString &name, const QString &value, bool isSecret, const QString &environment) {
            if (const auto vm = model.lock())
                vm->saveEnvVar(name, value, isSecret, environment, [](bool) {});
        },
        window());
    // Every opening starts from empty fields: a closed sheet goes.
    connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
    m_envVarSheet = sheet;
    sheet->open();
}
