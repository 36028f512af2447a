/*
 * Lays out a fixed-width label and a line edit in one row. The edit is the only holder of the
 * value: it is read and written there, and its changes are passed on as valueChanged, from typing
 * and from code alike.
 */
#include "views/components/FormField.h"

#include "config/DesignSystem.h"
#include "views/components/AppearanceFollower.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

FormField::FormField(const QString &label, const QString &value, const QString &placeholder, QWidget *parent)
    : QWidget(parent)
{
    using C = DesignSystem::Color;
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_label = new QLabel(label, this);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(labelFont());
    m_label->setFixedWidth(labelWidth);
    followPaletteColor(m_label, QPalette::WindowText, C::secondaryLabel);
    row->addWidget(m_label);

    m_field = new QLineEdit(value, this);
    m_field->setPlaceholderText(placeholder);
    m_field->setFont(labelFont());
    // The style sheet holds the colours as fixed text, so a callback builds it. HexArgb keeps the
    // alpha that a plain name() drops.
    followAppearance(m_field, [field = m_field] {
        field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                            " padding: 8px 12px; }")
                                 .arg(DesignSystem::color(C::textBackground).name(QColor::HexArgb),
                                      DesignSystem::color(C::primaryLabel).name(QColor::HexArgb),
                                      DesignSystem::color(C::separator).name(QColor::HexArgb)));
    });
    row->addWidget(m_field, 1);
    connect(m_field, &QLineEdit::textChanged, this, &FormField::valueChanged);
}

QString FormField::value() const
{
    return m_field->text();
}

void FormField::setValue(const QString &value)
{
    // Emits valueChanged only when the text differs, so a slot that sets the same text back does
    // not loop.
    m_field->setText(value);
}

QString FormField::placeholder() const
{
    return m_field->placeholderText();
}

QFont FormField::labelFont()
{
    return DesignSystem::systemFont(12);
}
