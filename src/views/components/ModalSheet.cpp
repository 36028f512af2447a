#include "views/components/ModalSheet.h"

#include "views/components/ModalContainer.h"

#include <QCloseEvent>
#include <QVBoxLayout>

ModalSheet::ModalSheet(QWidget *parent) : QDialog(parent)
{
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ModalSheet::setContainer(ModalContainer *container)
{
    if (m_container)
        m_container->deleteLater();
    m_container = container;
    layout()->addWidget(container);
    setWindowTitle(container->title());
}

void ModalSheet::reject()
{
    if (m_busy)
        return;
    QDialog::reject();
}

void ModalSheet::closeEvent(QCloseEvent *event)
{
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
