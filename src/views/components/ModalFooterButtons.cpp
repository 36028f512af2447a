/*
 * Lays out a cancel and a primary button and turns their clicks into the footer's own signals. The
 * look of the primary button is kept as fields here; the setters for icon, colour and state store
 * one field and call refresh(), which pushes them all to the button again.
 */
#include "views/components/ModalFooterButtons.h"

#include "config/DesignSystem.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SecondaryButton.h"

#include <QHBoxLayout>

ModalFooterButtons::ModalFooterButtons(const QString &cancelTitle, const QString &primaryTitle, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_cancel = new SecondaryButton(cancelTitle, this);
    m_primary = new PrimaryButton(primaryTitle, QColor(), this);
    row->addWidget(m_cancel);
    row->addStretch(1);
    row->addWidget(m_primary);
    // Neither Return nor Escape is bound here: the sheet decides.
    m_primary->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, &ModalFooterButtons::cancelClicked);
    // The state is tested again here, so a press is dropped while disabled or loading even if a
    // caller enabled the button through primaryButton().
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (!m_disabled && !m_loading)
            emit primaryClicked();
    });
    // Needs the primary button to exist already, since refresh() writes to it.
    refresh();
}

ModalFooterButtons::ModalFooterButtons(const QString &cancelTitle, const QString &primaryTitle,
                                       const QString &primaryIcon, bool isPrimaryDestructive, bool isPrimaryDisabled,
                                       bool isLoading, const QColor &primaryColor, std::function<void()> onCancel,
                                       std::function<void()> onPrimary, QWidget *parent)
    : ModalFooterButtons(cancelTitle, primaryTitle, parent)
{
    // The delegated constructor has already run refresh() with the default fields, so these values
    // reach the button only with the second refresh() below.
    m_icon = primaryIcon;
    m_destructive = isPrimaryDestructive;
    m_disabled = isPrimaryDisabled;
    m_loading = isLoading;
    m_color = primaryColor;
    // An empty std::function throws when called, so it is not connected; the signal still works
    // for other listeners.
    if (onCancel)
        connect(this, &ModalFooterButtons::cancelClicked, this, [f = std::move(onCancel)] { f(); });
    if (onPrimary)
        connect(this, &ModalFooterButtons::primaryClicked, this, [f = std::move(onPrimary)] { f(); });
    refresh();
}

void ModalFooterButtons::setPrimaryTitle(const QString &title)
{
    // The title lives in the button alone and no other state depends on it, so refresh() is not
    // needed.
    m_primary->setText(title);
    m_primary->updateGeometry();
}

void ModalFooterButtons::setPrimaryIcon(const QString &symbol)
{
    m_icon = symbol;
    refresh();
}

void ModalFooterButtons::setPrimaryDestructive(bool destructive)
{
    m_destructive = destructive;
    refresh();
}

void ModalFooterButtons::setPrimaryDisabled(bool disabled)
{
    m_disabled = disabled;
    refresh();
}

void ModalFooterButtons::setLoading(bool loading)
{
    m_loading = loading;
    refresh();
}

void ModalFooterButtons::setPrimaryColor(const QColor &color)
{
    m_color = color;
    refresh();
}

void ModalFooterButtons::refresh()
{
    // Destructive red wins over m_color, which stays stored and returns once the flag is cleared.
    m_primary->setColor(m_destructive ? DesignSystem::color(DesignSystem::Color::red) : m_color);
    m_primary->setSymbol(m_loading ? QString() : m_icon);
    m_primary->setLoading(m_loading);
    // Disabled and loading are kept apart: when loading ends, a primary that was also disabled
    // stays disabled.
    m_primary->setEnabled(!m_disabled && !m_loading);
}
