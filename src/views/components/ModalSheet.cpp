#include "views/components/ModalSheet.h"

#include "views/components/DialogRoom.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"

#include <QAbstractSpinBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace {

bool isSingleLineField(QWidget *widget)
{
    return qobject_cast<QLineEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
           qobject_cast<QComboBox *>(widget);
}

// A control that takes typed text.
bool takesText(QWidget *widget)
{
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    if (auto *rich = qobject_cast<QTextEdit *>(widget))
        return !rich->isReadOnly();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    return false;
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

QWidget *ModalSheet::ownerWindow() const
{
    return parentWidget() ? parentWidget()->window() : nullptr;
}

int ModalSheet::roomInWindow() const
{
    // The sheet's own frame (a title bar, when the window manager draws one) takes room too.
    return DialogRoom::room(this, ownerWindow() ? windowMargin : 0).height();
}

void ModalSheet::setWantedSize(QSize size)
{
    m_wanted = size;
    layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
    setFixedSize(size.boundedTo(DialogRoom::room(this, windowMargin)));
}

void ModalSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (QWidget *owner = ownerWindow()) {
        owner->removeEventFilter(this);
        owner->installEventFilter(this);
    }
    // Some window managers tell the sheet's frame only once it is on the screen.
    if (QWindow *handle = windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
    m_frameSeen = DialogRoom::frame(this);
    fitInWindow();
    // What the user types at once goes to the first field: a sheet nothing in has focus drops the keys.
    if (QWidget *focus = focusWidget(); !focus || focus == this)
        focusFirstField();
}

void ModalSheet::focusFirstField()
{
    for (QWidget *w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain()) {
        if (isAncestorOf(w) && w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) &&
            takesText(w)) {
            w->setFocus(Qt::OtherFocusReason);
            // Showing a dialog then hands its focus widget a Tab's focus, on which a line edit selects all
            // it holds: the first key typed would replace a name the sheet was opened to edit. The caret
            // goes to the end instead, nothing selected, before any key is read.
            if (auto *line = qobject_cast<QLineEdit *>(w)) {
                QTimer::singleShot(0, line, [line, sheet = QPointer<ModalSheet>(this)] {
                    if (sheet && sheet->focusWidget() == line && line->selectedText() == line->text()) {
                        line->deselect();
                        line->setCursorPosition(line->text().size());
                    }
                });
            }
            return;
        }
    }
}

bool ModalSheet::event(QEvent *event)
{
    const bool handled = QDialog::event(event);
    if (event->type() == QEvent::LayoutRequest)
        growToBody();
    return handled;
}

void ModalSheet::growToBody()
{
    if (!m_container || !isVisible() || layout()->sizeConstraint() == QLayout::SetFixedSize)
        return;
    growKeepingFooter(m_container->sizeHint().height());
}

int ModalSheet::ceiling() const
{
    // Up to the window's margin, or the screen's top without a window.
    if (const QWidget *owner = ownerWindow())
        return owner->geometry().top() + windowMargin;
    const QScreen *shownOn = screen();
    return shownOn ? shownOn->availableGeometry().top() : frameGeometry().top();
}

void ModalSheet::growKeepingFooter(int wanted)
{
    if (!isVisible() || wanted <= height())
        return;
    const int room = std::max(0, frameGeometry().top() - ceiling());
    const int grown = std::min(wanted - height(), room);
    if (grown <= 0)
        return;
    // One request for both edges: the bottom stays put whenever the window system answers.
    setGeometry(geometry().adjusted(0, -grown, 0, 0));
}

void ModalSheet::setShownKeepingFooter(QWidget *part, bool shown)
{
    if (part->isHidden() != shown)
        return;
    if (!m_container || !isVisible() || layout()->sizeConstraint() != QLayout::SetFixedSize) {
        part->setVisible(shown);
        return;
    }
    const QRect before = frameGeometry();
    // Up to the room above and no further: the body scrolls for the rest (until the window's size changes).
    const int frame = before.height() - height();
    m_container->setHeightCap(std::min(roomInWindow(), before.bottom() - std::min(ceiling(), before.top()) + 1 - frame));
    part->setVisible(shown);
    // Each layout between the part and the sheet answers a request posted by the one below it. Settled now,
    // the new size and the move reach the window system in one turn, before any further input.
    for (QWidget *w = part; w && w != this; w = w->parentWidget())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int grown = frameGeometry().height() - before.height();
    if (grown != 0)
        move(pos().x(), pos().y() - grown);
}

bool ModalSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ownerWindow() && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && isVisible())
        fitInWindow();
    // Refitted only when the frame changed: a cap the footer's keeping set stays until the room changes.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        if (const QMargins frame = DialogRoom::frame(this); frame != m_frameSeen) {
            m_frameSeen = frame;
            fitInWindow();
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ModalSheet::fitInWindow()
{
    const QSize room = DialogRoom::room(this, ownerWindow() ? windowMargin : 0);
    if (!m_container) {
        if (m_wanted.isValid())
            setFixedSize(m_wanted.boundedTo(room));
        placeInWindow();
        return;
    }
    m_container->setHeightCap(room.height());
    m_container->setWidthCap(room.width());
    // A sheet the user can resize keeps its own size, within the room.
    if (layout()->sizeConstraint() != QLayout::SetFixedSize) {
        setMinimumSize(minimumSize().boundedTo(room));
        if (height() > room.height() || width() > room.width())
            resize(size().boundedTo(room).expandedTo(minimumSize()));
    }
    placeInWindow();
}

void ModalSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    placeInWindow();
}

void ModalSheet::placeInWindow()
{
    // A sheet that grows or shrinks while shown stays within its window: it moves up rather than past
    // the bottom, and down rather than past the top.
    QWidget *owner = ownerWindow();
    if (!owner || !isWindow() || !isVisible() || !owner->isVisible())
        return;
    const QRect area = owner->geometry();
    const QRect sheet = frameGeometry();
    int top = sheet.top();
    if (sheet.bottom() > area.bottom() - windowMargin)
        top = area.bottom() - windowMargin - sheet.height() + 1;
    top = std::max(top, area.top() + std::min(windowMargin, std::max(0, (area.height() - sheet.height()) / 2)));
    if (top != sheet.top())
        move(pos().x(), pos().y() + (top - sheet.top()));
    // And within the screen, sideways too.
    DialogRoom::placeWithin(this);
}

void ModalSheet::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
