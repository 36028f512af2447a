/*
 * Declares a widget that shows a single symbol and reports its symbol size as both preferred and
 * minimum size, so a layout has no reason to squeeze it.
 */
#pragma once

#include "config/DesignSystem.h"

#include <QWidget>

#include <optional>

// One symbol image drawn `size` pixels square in a named or fixed colour, centred in the widget.
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    SymbolView(const QString &symbol, int size, DesignSystem::Color role, QWidget *parent = nullptr);
    SymbolView(const QString &symbol, int size, const QColor &color, QWidget *parent = nullptr);

    void setSymbol(const QString &symbol);
    QString symbol() const { return m_symbol; }
    void setSymbolSize(int size);
    void setRole(DesignSystem::Color role, qreal opacity = 1.0);
    void setColor(const QColor &color);
    QColor effectiveColor() const;

    QSize sizeHint() const override { return {m_size, m_size}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbol;
    int m_size;
    // Empty when a fixed colour is in use; otherwise it decides the colour together with
    // m_opacity.
    std::optional<DesignSystem::Color> m_role;
    qreal m_opacity = 1.0;
    // Read only while m_role is empty.
    QColor m_color;
};
