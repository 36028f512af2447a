#include "views/components/DestructiveConfirmation.h"

#include "config/DesignSystem.h"
#include "views/components/NameListView.h"
#include "views/components/TextBounds.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

QString wrappableText(const QString &text, int run)
{
    // A name from outside may be one unbroken run of a thousand characters: a break opportunity every so
    // often lets it wrap within the dialog, shown whole, instead of widening the dialog past its window.
    QString out;
    out.reserve(text.size() + text.size() / run);
    int unbroken = 0;
    for (const QChar c : text) {
        unbroken = c.isSpace() ? 0 : unbroken + 1;
        if (unbroken > run && !c.isLowSurrogate()) {
            out += QChar(0x200B);
            unbroken = 1;
        }
        out += c;
    }
    return out;
}

QString buttonLabel(const QString &label)
{
    // The verb leads and the name's both ends stay, so two long names that differ near the end differ here.
    return middleElided(label, 48);
}

QString confirmationName(const QString &name)
{
    return middleElided(name, confirmationNameLength);
}

QString withNamesShortened(const QString &text, const QStringList &names, QStringList *whole)
{
    QString out = text;
    QStringList longest = names;
    std::sort(longest.begin(), longest.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    for (const QString &name : std::as_const(longest)) {
        if (name.size() <= confirmationNameLength)
            continue;
        out.replace(name, confirmationName(name));
        // A part of a name already shown whole (an object's last path segment) is not shown again.
        if (whole && std::none_of(whole->cbegin(), whole->cend(), [&](const QString &w) { return w.contains(name); }))
            *whole << name;
    }
    return out;
}

QMessageBox *destructiveConfirmation(QWidget *parent, const QString &title, const QString &message, const QString &confirm,
                                     std::function<void()> onConfirm, std::function<void()> onCancel,
                                     const QStringList &names)
{
    // A name of thousands of characters wrapped whole would make the box taller than any screen: the sentence
    // holds both its ends and the field below holds it whole.
    QStringList whole;
    const QString text = withNamesShortened(message, names, &whole);
    const QString label = withNamesShortened(confirm, names, nullptr);
    auto *dialog = new QMessageBox(QMessageBox::Warning, title, wrappableText(text), QMessageBox::NoButton, parent);
    dialog->setTextFormat(Qt::PlainText); // names come from the API
    auto *confirmButton = dialog->addButton(buttonLabel(label), QMessageBox::DestructiveRole);
    if (confirmButton->text() != label)
        confirmButton->setToolTip(label);
    confirmButton->setAccessibleName(label);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setStyleSheet(QStringLiteral("color: %1;").arg(DesignSystem::color(DesignSystem::Color::red).name()));
    auto *cancelButton = dialog->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    dialog->setDefaultButton(cancelButton);
    dialog->setEscapeButton(cancelButton);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(confirmButton, &QAbstractButton::clicked, parent, std::move(onConfirm));
    QObject::connect(cancelButton, &QAbstractButton::clicked, parent, std::move(onCancel));
    if (!whole.isEmpty())
        showWholeNames(dialog, whole);
    return dialog;
}


namespace {

// Keeps a widget between the message and the buttons: the message box lays itself out anew (without
// it) when its style or font changes.
class BelowMessagePlacer : public QObject
{
public:
    BelowMessagePlacer(QMessageBox *dialog, QWidget *list) : QObject(dialog), m_dialog(dialog), m_list(list)
    {
        place();
        dialog->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange))
            QTimer::singleShot(0, this, [this] { place(); });
        return false;
    }

private:
    void place()
    {
        auto *grid = qobject_cast<QGridLayout *>(m_dialog->layout());
        auto *buttons = m_dialog->findChild<QDialogButtonBox *>();
        auto *message = m_dialog->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        if (!grid || !buttons || !message || grid->indexOf(m_list) >= 0)
            return;
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(message), &row, &column, &rowSpan, &columnSpan);
        grid->removeWidget(buttons);
        const int listRow = grid->rowCount();
        grid->addWidget(m_list, listRow, column, 1, columnSpan);
        grid->addWidget(buttons, listRow + 1, 0, 1, grid->columnCount());
    }

    QMessageBox *m_dialog;
    QWidget *m_list;
};

} // namespace

void showWholeNames(QMessageBox *dialog, const QStringList &names)
{
    auto *field = new QPlainTextEdit(dialog);
    field->setObjectName(QStringLiteral("wholeNames"));
    field->setAccessibleName(names.size() == 1 ? QStringLiteral("Whole name") : QStringLiteral("Whole names"));
    field->setReadOnly(true);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    field->setPlainText(names.join(QLatin1Char('\n')));
    // Four lines at most, whatever the font: a longer name scrolls inside it.
    const QFontMetrics metrics(field->font());
    const int frame = 2 * field->frameWidth() + int(field->document()->documentMargin() * 2);
    field->setFixedHeight(metrics.lineSpacing() * 4 + frame);
    field->setMinimumWidth(360);
    placeBelowMessage(dialog, field);
}

void listNamesInConfirmation(QMessageBox *dialog, const QStringList &names)
{
    auto *list = new NameListView(names, 6, dialog);
    list->setObjectName(QStringLiteral("namesToDelete"));
    list->setMinimumWidth(360);
    placeBelowMessage(dialog, list);
}

void placeBelowMessage(QMessageBox *dialog, QWidget *widget)
{
    new BelowMessagePlacer(dialog, widget);
}
