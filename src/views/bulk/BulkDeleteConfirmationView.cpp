/*
 * Lays out a warning, the names of the zones to delete and a field for the confirmation text, and
 * holds the destructive button back until that text passes the check. Each edit of the field runs
 * refresh(), which derives both the mismatch note and the button's state from
 * isConfirmationValid(), so the two cannot disagree. The outcome leaves through two callbacks:
 * m_onConfirm from the primary button, and m_onCancel from the dialog's rejected signal. The
 * constructor must create the field, the note and the footer before its first refresh(), which
 * uses all three without null checks.
 */
#include "views/bulk/BulkDeleteConfirmationView.h"

#include "config/DesignSystem.h"
#include "models/HiddenCharacters.h"
#include "services/UserPreferencesService.h"
#include "viewmodels/ZoneSelectionModel.h"
#include "views/components/KitLabel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/NameListView.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Only exactly 1 is singular, so 0 gives "0 zones", 1 gives "1 zone" and 3 gives "3 zones".
QString plural(int count)
{
    return count == 1 ? QString() : QStringLiteral("s");
}

// A panel with rounded corners filled with a colour (red at 10 %, the control background...).
class FilledBox : public QWidget
{
public:
    // Takes a function rather than a colour: paintEvent() calls it on each paint, so a colour that
    // has changed since construction shows at the next repaint. The function must not be empty, as
    // it is called unchecked.
    FilledBox(std::function<QColor()> fill, qreal radius, QWidget *parent = nullptr)
        : QWidget(parent), m_fill(std::move(fill)), m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill());
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    std::function<QColor()> m_fill;
    qreal m_radius;
};

} // namespace

QString BulkDeleteConfirmationView::hiddenZonesText() const
{
    // The note exists only when the constructor was given hidden names, hence the null check.
    return m_hiddenNote ? m_hiddenNote->text() : QString();
}

QString BulkDeleteConfirmationView::titleText(int zoneCount)
{
    return QStringLiteral("Delete %1 Zone%2?").arg(zoneCount).arg(plural(zoneCount));
}

BulkDeleteConfirmationView::BulkDeleteConfirmationView(const QStringList &zoneNames, const QString &requiredText,
                                                       std::function<void()> onConfirm, std::function<void()> onCancel,
                                                       QWidget *parent, const QStringList &hiddenNames)
    : ModalSheet(parent),
      m_zoneCount(int(zoneNames.size())),
      m_requiredText(requiredText),
      m_onConfirm(std::move(onConfirm)),
      m_onCancel(std::move(onCancel))
{
    setObjectName(QStringLiteral("bulkDeleteConfirmation"));
    // The count comes from zoneNames alone. Hidden names are already among those, so adding
    // hiddenNames.size() here would count them twice in the title, the warning and the button.
    const int zoneCount = m_zoneCount;
    auto &preferences = UserPreferencesService::shared();
    using C = DesignSystem::Color;

    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    column->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 32, C::red), 0, Qt::AlignHCenter);

    auto *warning = new FilledBox([] { return DesignSystem::color(DesignSystem::Color::red, 0.10); }, 12);
    auto *warningColumn = new QVBoxLayout(warning);
    warningColumn->setContentsMargins(16, 16, 16, 16);
    warningColumn->setSpacing(8);
    auto *lead = new KitLabel(QStringLiteral("This action cannot be undone and will permanently:"));
    lead->setPreferenceFont(14);
    lead->setRole(C::primaryLabel);
    lead->setWrapping(true);
    warningColumn->addWidget(lead);
    for (const QString &text : {QStringLiteral("Delete %1 zone%2 from Cloudflare").arg(zoneCount).arg(plural(zoneCount)),
                                QStringLiteral("Remove all DNS records for these zones"),
                                QStringLiteral("Make the zones inaccessible")}) {
        auto *line = new QHBoxLayout;
        line->setContentsMargins(8, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new SymbolView(QStringLiteral("xmark.circle.fill"), 12, C::red));
        auto *label = new KitLabel(text);
        label->setPreferenceFont(13);
        label->setRole(C::primaryLabel);
        label->setObjectName(QStringLiteral("warningLine"));
        line->addWidget(label, 1);
        warningColumn->addLayout(line);
    }
    column->addWidget(warning);

    // Which zones go, by name: a wrong tick shows here before anything is deleted.
    auto *zonesBox = new QWidget;
    auto *zonesColumn = new QVBoxLayout(zonesBox);
    zonesColumn->setContentsMargins(0, 0, 0, 0);
    zonesColumn->setSpacing(6);
    auto *zonesTitle = new KitLabel(QStringLiteral("Zones to delete:"));
    zonesTitle->setPreferenceFont(14, QFont::DemiBold);
    zonesTitle->setRole(C::primaryLabel);
    zonesColumn->addWidget(zonesTitle);
    m_zoneList = new NameListView(zoneNames, 6);
    m_zoneList->setObjectName(QStringLiteral("zonesToDelete"));
    zonesColumn->addWidget(m_zoneList);
    // Ticked zones the search or paging hides go too: said by name, so that none goes unseen.
    if (!hiddenNames.isEmpty()) {
        QStringList shown;
        for (const QString &name : hiddenNames)
            shown << shownName(name);
        m_hiddenNote = new KitLabel(QStringLiteral("Not shown in the list now: ") + shown.join(QStringLiteral(", ")));
        m_hiddenNote->setObjectName(QStringLiteral("hiddenZonesNote"));
        m_hiddenNote->setPreferenceFont(13);
        m_hiddenNote->setRole(C::red);
        m_hiddenNote->setWrapping(true);
        zonesColumn->addWidget(m_hiddenNote);
    }
    column->addWidget(zonesBox);

    auto *confirm = new FilledBox([] { return DesignSystem::color(DesignSystem::Color::controlBackground); }, 12);
    auto *confirmColumn = new QVBoxLayout(confirm);
    confirmColumn->setContentsMargins(16, 16, 16, 16);
    confirmColumn->setSpacing(8);
    auto *instruction = new KitLabel(QStringLiteral("To confirm, type the following text:"));
    instruction->setPreferenceFont(14);
    instruction->setRole(C::secondaryLabel);
    confirmColumn->addWidget(instruction);
    auto *requiredBox = new FilledBox([] { return DesignSystem::color(DesignSystem::Color::windowBackground); }, 6);
    auto *requiredLayout = new QHBoxLayout(requiredBox);
    requiredLayout->setContentsMargins(12, 8, 12, 8);
    // The quotes are for display only: the check receives the bare requiredText.
    auto *required = new KitLabel(QStringLiteral("\"%1\"").arg(requiredText));
    required->setObjectName(QStringLiteral("requiredText"));
    required->setPreferenceFont(14, QFont::DemiBold);
    required->setColor(preferences.getPrimaryColor());
    // Lets the user select the text with the mouse and copy it instead of retyping it.
    required->setTextInteractionFlags(Qt::TextSelectableByMouse);
    requiredLayout->addWidget(required);
    confirmColumn->addWidget(requiredBox);
    m_field = new QLineEdit;
    m_field->setPlaceholderText(QStringLiteral("Type confirmation text here"));
    m_field->setObjectName(QStringLiteral("confirmationField"));
    m_field->setMinimumHeight(28);
    confirmColumn->addWidget(m_field);

    // The icon and its text sit in one widget so that refresh() can show or hide them together.
    m_mismatch = new QWidget;
    auto *mismatch = new QHBoxLayout(m_mismatch);
    mismatch->setContentsMargins(0, 0, 0, 0);
    mismatch->setSpacing(4);
    mismatch->addWidget(new SymbolView(QStringLiteral("exclamationmark.circle.fill"), 12, C::orange));
    auto *mismatchText = new KitLabel(QStringLiteral("Text does not match. Please type exactly: \"%1\"").arg(requiredText));
    mismatchText->setObjectName(QStringLiteral("mismatchText"));
    mismatchText->setPreferenceFont(12);
    mismatchText->setRole(C::orange);
    mismatch->addWidget(mismatchText, 1);
    confirmColumn->addWidget(m_mismatch);
    column->addWidget(confirm);

    m_footer = new ModalFooterButtons(
        QStringLiteral("Cancel"), QStringLiteral("Delete %1 Zone%2").arg(zoneCount).arg(plural(zoneCount)),
        QStringLiteral("trash"), true, true, false, preferences.getPrimaryColor(), [this] { reject(); },
        [this] {
            // Checks the text again at the moment of the press, so the deletion does not hang on
            // the button's disabled state alone. Nothing in this handler closes the sheet; the
            // callback's owner has to see to that.
            if (isConfirmationValid() && m_onConfirm)
                m_onConfirm();
        });

    // The container's own callback calls reject() just as the Cancel button does, so both ways out
    // end in the rejected signal connected below.
    setContainer(new ModalContainer(titleText(zoneCount), [this] { reject(); }, content, m_footer));
    // Refreshes before emitting, so a listener that asks for isMismatchShown() or the button's
    // state gets the answer for the new text.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        refresh();
        emit confirmationTextChanged(text);
    });
    // m_onCancel is called from this one place. Calling it from the Cancel handler as well would
    // run it twice for one press.
    connect(this, &QDialog::rejected, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    // No textChanged has fired yet, so the starting state is set by hand: the field is empty and
    // the mismatch note stays hidden.
    refresh();
    m_field->setFocus();
}

QStringList BulkDeleteConfirmationView::listedZoneNames() const
{
    return m_zoneList->names();
}

QString BulkDeleteConfirmationView::confirmationText() const
{
    return m_field->text();
}

void BulkDeleteConfirmationView::setConfirmationText(const QString &text)
{
    // QLineEdit::setText() moves the cursor to the end and drops the selection and undo history
    // even when the text is the same, so an equal text is left alone. A differing one goes through
    // textChanged and so through refresh().
    if (m_field->text() != text)
        m_field->setText(text);
}

bool BulkDeleteConfirmationView::isConfirmationValid() const
{
    return ZoneSelectionModel::isConfirmationValid(m_field->text(), m_requiredText);
}

bool BulkDeleteConfirmationView::isMismatchShown() const
{
    // Asks for the note's own hidden flag. isVisible() would also be false whenever the sheet
    // itself is not on screen, whatever refresh() had decided.
    return !m_mismatch->isHidden();
}

void BulkDeleteConfirmationView::refresh()
{
    const bool valid = isConfirmationValid();
    // An empty field is not called a mismatch, so the user sees no complaint before typing. Text
    // that fails the check shows the note and disables the button; text that passes hides the note
    // and enables it.
    m_mismatch->setVisible(!m_field->text().isEmpty() && !valid);
    m_footer->setPrimaryDisabled(!valid);
}
