#include "views/components/ModalSheet.h"

#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace {

bool isSingleLineField(QWidget *widget)
{
    return qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
           qobject_cast<QComboBox *>(widget);
}

} // namespace

ModalSheet::ModalSheet(QWidget *parent) : QDialog(parent)
{
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Ctrl+W closes the sheet as Escape does (a busy sheet stays).
    auto *closeKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    connect(closeKey, &QShortcut::activated, this, &ModalSheet::reject);
}

void ModalSheet::setContainer(ModalContainer *container)
{
    if (m_container)
        m_container->deleteLater();
    m_container = container;
    layout()->addWidget(container);
    setWindowTitle(container->title());
}

void ModalSheet::bringIntoView(QWidget *part)
{
    QTimer::singleShot(0, this, [this, part = QPointer<QWidget>(part)] {
        if (m_container && part && !part->isHidden())
            m_container->scrollArea()->ensureWidgetVisible(part);
    });
}

void ModalSheet::reject()
{
    if (m_busy)
        return;
    QDialog::reject();
}

void ModalSheet::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    Qt::KeyboardModifiers modifiers = event->modifiers();
    modifiers.setFlag(Qt::KeypadModifier, false);
    if (enter && modifiers.toInt() == 0 && isSingleLineField(focusWidget())) {
        for (ModalFooterButtons *footer : findChildren<ModalFooterButtons *>()) {
            PrimaryButton *primary = footer->primaryButton();
            if (footer->isVisible() && primary->isVisible()) {
                if (primary->isEnabled())
                    primary->click();
                event->accept();
                return;
            }
        }
    }
    QDialog::keyPressEvent(event);
}

void ModalSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
    if (!owner || !isWindow() || !isVisible() || !owner->isVisible())
        return;
    const QRect area = owner->frameGeometry();
    const QRect sheet = frameGeometry();
    if (sheet.bottom() <= area.bottom())
        return;
    const int top = std::max(area.top(), area.bottom() - sheet.height() + 1);
    if (top < sheet.top())
        move(pos().x(), pos().y() - (sheet.top() - top));
}

void ModalSheet::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
