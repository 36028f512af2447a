#include "views/components/DestructiveConfirmation.h"

#include "config/DesignSystem.h"
#include "views/components/NameListView.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

QString wrappableText(const QString &text)
{
    // A name from outside may be one unbroken run of a thousand characters: a break opportunity every so
    // often lets it wrap within the dialog, shown whole, instead of widening the dialog past its window.
    constexpr int run = 40;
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
    constexpr int most = 48;
    if (label.size() <= most)
        return label;
    int head = most / 2, tail = most - head - 1;
    if (label.at(head - 1).isHighSurrogate())
        --head;
    if (label.at(label.size() - tail).isLowSurrogate())
        --tail;
    return label.left(head) + QChar(0x2026) + label.right(tail);
}

QMessageBox *destructiveConfirmation(QWidget *parent, const QString &title, const QString &message, const QString &confirm,
                                     std::function<void()> onConfirm, std::function<void()> onCancel)
{
    auto *dialog = new QMessageBox(QMessageBox::Warning, title, wrappableText(message), QMessageBox::NoButton, parent);
    dialog->setTextFormat(Qt::PlainText); // names come from the API
    auto *confirmButton = dialog->addButton(buttonLabel(confirm), QMessageBox::DestructiveRole);
    if (confirmButton->text() != confirm)
        confirmButton->setToolTip(confirm);
    confirmButton->setAccessibleName(confirm);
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
    return dialog;
}


namespace {

// Keeps the list between the message and the buttons: the message box lays itself out anew (without
// the list) when its style or font changes.
class NameListPlacer : public QObject
{
public:
    NameListPlacer(QMessageBox *dialog, NameListView *list) : QObject(dialog), m_dialog(dialog), m_list(list)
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
    NameListView *m_list;
};

} // namespace

void listNamesInConfirmation(QMessageBox *dialog, const QStringList &names)
{
    auto *list = new NameListView(names, 6, dialog);
    list->setObjectName(QStringLiteral("namesToDelete"));
    list->setMinimumWidth(360);
    new NameListPlacer(dialog, list);
}
