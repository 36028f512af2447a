/*
 * Pushes a single primary button to the right with a stretch and forwards its click as
 * doneClicked, to which the optional callback is connected as one more listener.
 */
#include "views/components/ModalFooterDoneButton.h"

#include "views/components/PrimaryButton.h"

#include <QHBoxLayout>

ModalFooterDoneButton::ModalFooterDoneButton(const QString &title, const QColor &primaryColor,
                                             std::function<void()> onDone, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    m_button = new PrimaryButton(title, primaryColor, this);
    m_button->setAutoDefault(false);
    row->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &ModalFooterDoneButton::doneClicked);
    // Connecting an empty std::function would make the first press throw.
    if (onDone)
        connect(this, &ModalFooterDoneButton::doneClicked, this, [f = std::move(onDone)] { f(); });
}
