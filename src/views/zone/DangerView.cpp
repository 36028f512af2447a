/*
 * Shows a zone's name and id with a button that deletes the zone after a confirmation. The click
 * opens the dialog, the dialog's Delete calls confirmDeletion(), and the view model sends the
 * request. While it runs, the view model's signal makes refresh() disable the button and lay an
 * overlay over the tab. The result is reported in the status bar, and on success two callbacks
 * follow, one at once and one after a delay. Those are copied beforehand, since the tab may be
 * gone when the answer arrives.
 */
#include "views/zone/DangerView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "platform/Symbols.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/DangerViewModel.h"
#include "views/components/ActivityIndicator.h"
#include "views/components/DestructiveConfirmation.h"
#include "views/components/ElidedName.h"
#include "views/zone/CardFrame.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

using C = DesignSystem::Color;

// The red, full-width delete button.
class DeleteButton : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    // Draws the whole button itself, so the style's frame, hover and focus drawing do not appear.
    // The disabled and pressed looks must therefore be made here.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(isEnabled() ? 1.0 : 0.5);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 6, 6);
        // darker(100) returns the colour unchanged; 115 divides its brightness by 1.15 while the
        // button is held down.
        p.fillPath(path, DesignSystem::color(C::red).darker(isDown() ? 115 : 100));
        const QFontMetrics fm(font());
        const int iconSize = 14;
        const int textWidth = fm.horizontalAdvance(text());
        // Icon, gap and text are centred as one block. With a text 80 wide the block is 14 + 6 +
        // 80 = 100, so in a button 300 wide the icon starts at 100 and the text at 120.
        const int total = iconSize + 6 + textWidth;
        int x = (width() - total) / 2;
        p.drawPixmap(QPoint(x, (height() - iconSize) / 2), icon().pixmap(iconSize, iconSize));
        p.setPen(Qt::white);
        // Two pixels wider than measured. The text is left aligned, so the extra width does not
        // shift it.
        p.drawText(QRect(x + iconSize + 6, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

// Lays out the header, the facts with the delete button, and the overlay, then connects the view
// model. The final refresh() needs both the button and the overlay, so it comes last.
DangerView::DangerView(const Zone &zone, std::function<void()> onZoneDeleted, QWidget *parent)
    : QWidget(parent), m_zone(zone), m_onZoneDeleted(std::move(onZoneDeleted)),
      m_viewModel(std::make_shared<DangerViewModel>())
{
    const auto &prefs = UserPreferencesService::shared();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(24);

    // Warning header.
    auto *header = new CardFrame(this);
    header->setFill([] { return namedColor(C::red, 0.1); });
    header->setRadius(8);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(16, 16, 16, 16);
    headerLayout->setSpacing(12);
    auto *titleRow = new QHBoxLayout();
    titleRow->setSpacing(8);
    titleRow->addWidget(makeSymbol(QStringLiteral("exclamationmark.triangle.fill"), 20, namedColor(C::red), header));
    titleRow->addWidget(makeLabel(QStringLiteral("Danger Zone"), prefs.getBoldFont(20), namedColor(C::red), header));
    titleRow->addStretch(1);
    headerLayout->addLayout(titleRow);
    headerLayout->addWidget(makeLabel(QStringLiteral("Irreversible and destructive actions"), prefs.getFont(14),
                                      namedColor(C::secondaryLabel), header));
    layout->addWidget(header);

    // Deletion section.
    auto *section = new QWidget(this);
    auto *sectionLayout = new QVBoxLayout(section);
    sectionLayout->setContentsMargins(16, 0, 16, 0);
    sectionLayout->setSpacing(16);
    sectionLayout->addWidget(makeLabel(QStringLiteral("Delete Zone"), DesignSystem::systemFont(15, QFont::DemiBold),
                                       namedColor(C::primaryLabel), section));
    auto *card = new CardFrame(section);
    card->setFill([] { return namedColor(C::controlBackground); });
    card->setRadius(10);
    auto *cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(16, 16, 16, 16);
    cardLayout->setSpacing(12);
    auto *warning = makeLabel(QStringLiteral("Once you delete a zone, there is no going back. Please be certain."),
                              DesignSystem::systemFont(13), namedColor(C::secondaryLabel), card);
    warning->setWordWrap(true);
    cardLayout->addWidget(warning);
    // Adds one line of label and value to the card. It captures local variables by reference,
    // which holds only because it is called within this constructor.
    auto addFact = [&](const QString &label, QLabel *value) {
        auto *row = new QHBoxLayout();
        row->setSpacing(8);
        auto *labelView = makeLabel(label, DesignSystem::systemFont(13), namedColor(C::secondaryLabel), card);
        labelView->setMinimumWidth(100); // and wider at a large font
        row->addWidget(labelView);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        row->addWidget(value, 1);
        cardLayout->addLayout(row);
    };
    // The facts are cut in their middle, so a long name never pushes the button past the window.
    const auto fact = [card](const QString &value, const QFont &font, const QColor &color) {
        auto *label = new NameLabel(value, card);
        label->setFont(font);
        label->setColor(color);
        return label;
    };
    // The same shownName() form appears in the confirmation, so the user compares like with like.
    // The id below is shown as it is.
    auto *zoneName = fact(shownName(zone.name), DesignSystem::systemFont(13, QFont::Medium), namedColor(C::primaryLabel));
    zoneName->setObjectName(QStringLiteral("zoneNameFact"));
    addFact(QStringLiteral("Zone Name:"), zoneName);
    auto *zoneId = fact(zone.id, DesignSystem::monospacedSystemFont(11), namedColor(C::secondaryLabel));
    zoneId->setCopyLabel(QStringLiteral("Copy"));
    addFact(QStringLiteral("Zone ID:"), zoneId);

    m_deleteButton = new DeleteButton(QStringLiteral("Delete Zone"), card);
    m_deleteButton->setObjectName(QStringLiteral("deleteZoneButton"));
    // The size of 14 matches the icon size that paintEvent() asks for, and white matches the text
    // it draws.
    m_deleteButton->setIcon(QIcon(Symbols::pixmap(QStringLiteral("trash"), 14, Qt::white, devicePixelRatioF())));
    m_deleteButton->setFont(prefs.getSemiboldFont(12));
    // Measured after the font is set: a font 15 high gives 35, which leaves 10 above and below.
    // Setting the font later would leave the height at the old measure.
    m_deleteButton->setFixedHeight(QFontMetrics(m_deleteButton->font()).height() + 20);
    m_deleteButton->setCursor(Qt::PointingHandCursor);
    connect(m_deleteButton, &QPushButton::clicked, this, &DangerView::requestDeletion);
    cardLayout->addWidget(m_deleteButton);
    sectionLayout->addWidget(card);
    layout->addWidget(section);
    layout->addStretch(1);

    // Overlay while deleting.
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("deletingOverlay"));
    m_overlay->setAutoFillBackground(true);
    QPalette overlayPalette = m_overlay->palette();
    // Black at alpha 51 of 255, which is 20 percent, so the tab shows through dimmed. The fill is
    // painted only because autoFillBackground is on.
    overlayPalette.setColor(QPalette::Window, QColor(0, 0, 0, 51));
    m_overlay->setPalette(overlayPalette);
    auto *overlayLayout = new QVBoxLayout(m_overlay);
    auto *panel = new CardFrame(m_overlay);
    panel->setFill([] { return namedColor(C::windowBackground); });
    panel->setRadius(12);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(24, 24, 24, 24);
    panelLayout->setSpacing(12);
    panelLayout->addWidget(new ActivityIndicator(32, panel), 0, Qt::AlignHCenter);
    panelLayout->addWidget(makeLabel(QStringLiteral("Deleting zone..."), DesignSystem::systemFont(13),
                                     namedColor(C::secondaryLabel), panel),
                           0, Qt::AlignHCenter);
    overlayLayout->addWidget(panel, 0, Qt::AlignCenter);
    m_overlay->hide();

    connect(m_viewModel.get(), &DangerViewModel::isDeletingChanged, this, &DangerView::refresh);
    // Shows each error once and then clears it. Clearing can bring the signal back here with no
    // message, and the check below ends that round.
    connect(m_viewModel.get(), &DangerViewModel::errorMessageChanged, this, [this] {
        const auto message = m_viewModel->errorMessage();
        if (!message || message->isEmpty())
            return;
        StatusBarService::shared().show(*message, StatusBarType::error, 4.0);
        // Cleared from the event loop rather than inside the signal that is still being delivered.
        // The timer is bound to this view and is dropped if the view goes first.
        QTimer::singleShot(100, this, [this] { m_viewModel->setErrorMessage(std::nullopt); });
    });
    refresh();
}

DangerView::~DangerView()
{
    if (m_dialog)
        m_dialog->deleteLater();
}

QString DangerView::confirmationMessage(const QString &zoneName)
{
    return QStringLiteral("Are you sure you want to delete the zone \"") + shownName(zoneName)
        + QStringLiteral("\"? This action cannot be undone and will permanently remove the zone and all its DNS "
                         "records from Cloudflare.");
}

// Only asks; nothing is sent until Delete is chosen. Further clicks do nothing while the dialog
// exists, and cancelling needs no clean-up, hence the empty handler.
void DangerView::requestDeletion()
{
    if (m_dialog)
        return;
    auto *dialog = destructiveConfirmation(this, QStringLiteral("Delete Zone"), confirmationMessage(m_zone.name),
                                           QStringLiteral("Delete"), [this] { confirmDeletion(); }, [] {},
                                           {shownName(m_zone.name)});
    dialog->setObjectName(QStringLiteral("deleteZoneConfirmation"));
    m_dialog = dialog;
    dialog->open();
}

// Sends the deletion with the cached token. Without a token it reports that and stops, before the
// view model is involved, so no overlay appears.
void DangerView::confirmDeletion()
{
    const auto token = KeychainService::cachedToken();
    if (!token) {
        StatusBarService::shared().show(QStringLiteral("Failed to load API token"), StatusBarType::error, 4.0);
        return;
    }
    // The completion may run after this tab (or the whole screen) has gone: it holds only what it needs.
    const auto onZoneDeleted = m_onZoneDeleted;
    // Copied now, so a callback or delay set after the request has started has no effect on it.
    const auto onDeleted = m_onDeleted;
    const auto delay = m_dismissDelay;
    m_viewModel->deleteZone(m_zone.id, *token, [onZoneDeleted, onDeleted, delay](bool success, std::optional<QString> error) {
        if (success) {
            StatusBarService::shared().show(QStringLiteral("Zone deleted successfully"), StatusBarType::success, 4.0);
            // Called at once on success, before the delayed callback. Both are optional, and
            // calling an empty std::function would throw, so each is checked.
            if (onDeleted)
                onDeleted();
            // Bound to the application and not to this view, so the callback still runs when the
            // tab is closed during the delay.
            QTimer::singleShot(delay, QCoreApplication::instance(), [onZoneDeleted] {
                if (onZoneDeleted)
                    onZoneDeleted();
            });
        } else {
            StatusBarService::shared().show(error.value_or(QStringLiteral("Failed to delete zone")), StatusBarType::error,
                                            4.0);
        }
    });
}

bool DangerView::isOverlayShown() const
{
    // Asks for the overlay's own hidden flag. isVisible() would also be false whenever the tab or
    // its window is not shown, even with a deletion running.
    return m_overlay && !m_overlay->isHidden();
}

void DangerView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The check covers a resize that arrives before the overlay has been made.
    if (m_overlay)
        m_overlay->setGeometry(rect());
}

// Brings the button and overlay in line with isDeleting(), both at the start and at each change.
// The button is disabled as well as covered, since the overlay stops the mouse but not the
// keyboard.
void DangerView::refresh()
{
    const bool deleting = m_viewModel->isDeleting();
    m_deleteButton->setEnabled(!deleting);
    // Set here too, so the overlay fits the tab when it appears and does not depend on an earlier
    // resize.
    m_overlay->setGeometry(rect());
    m_overlay->setVisible(deleting);
    // Puts the overlay above its sibling widgets, including ones that might have been added after
    // it.
    if (deleting)
        m_overlay->raise();
}
