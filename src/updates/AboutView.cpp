/*
 * Stacks the product name, the version and a Close button in one column. The button only emits
 * closeRequested, so the view stays up until whoever shows it reacts.
 */
#include "updates/AboutView.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

AboutView::AboutView(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("Larkspan"), this);
    QFont font = title->font();
    font.setBold(true);
    font.setPixelSize(20);
    title->setFont(font);
    title->setAlignment(Qt::AlignCenter);
    // LARKSPAN_VERSION has to expand to a string literal, since QStringLiteral builds its data at
    // compile time.
    auto *version = new QLabel(QStringLiteral(LARKSPAN_VERSION), this);
    version->setAlignment(Qt::AlignCenter);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    connect(close, &QPushButton::clicked, this, &AboutView::closeRequested);
    layout->addWidget(title);
    layout->addWidget(version);
    layout->addWidget(close, 0, Qt::AlignCenter);
}
