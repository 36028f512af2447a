/*
 * Composes an icon and a transparent line edit into one row whose sizes follow the user's
 * preferences. Edits are forwarded signal to signal, and a preferences change resizes icon and
 * text together through applyPreferences(). The widget paints its own background behind the field.
 */
#include "views/components/ResourceSearchBar.h"

#include "config/DesignSystem.h"
#include "services/UserPreferencesService.h"
#include "views/components/SymbolView.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>

ResourceSearchBar::ResourceSearchBar(const QString &placeholder, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    m_icon = new SymbolView(QStringLiteral("magnifyingglass"), 14, DesignSystem::Color::secondaryLabel, this);
    m_edit = new QLineEdit(this);
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    row->addWidget(m_icon);
    row->addWidget(m_edit, 1);
    // Signal chained to signal: listeners also hear of a setText() that changes the text, not just
    // of typing.
    connect(m_edit, &QLineEdit::textChanged, this, &ResourceSearchBar::textChanged);
    connect(&UserPreferencesService::shared(), &UserPreferencesService::changed, this,
            &ResourceSearchBar::applyPreferences);
    // Runs last because it uses both m_icon and m_edit; it gives them their first preferred sizes.
    applyPreferences();
}

void ResourceSearchBar::applyPreferences()
{
    const auto &prefs = UserPreferencesService::shared();
    m_icon->setSymbolSize(prefs.getFont(14).pixelSize());
    m_edit->setFont(prefs.getFont(13));
    update();
}

QString ResourceSearchBar::text() const
{
    return m_edit->text();
}

void ResourceSearchBar::setText(const QString &text)
{
    m_edit->setText(text);
}

void ResourceSearchBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), DesignSystem::color(DesignSystem::Color::controlBackground));
}
