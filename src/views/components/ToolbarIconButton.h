#pragma once

#include "views/components/StyledButton.h"

#include <functional>

// A 32 x 32 toolbar button: a white symbol (preferences' semibold font, 14) on the preferences'
// primary colour; the tooltip is `helpText`. Follows the appearance preferences.
class ToolbarIconButton : public StyledButton
{
    Q_OBJECT
public:
    ToolbarIconButton(const QString &systemImage, const QString &helpText, std::function<void()> action = {},
                      QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

protected:
    void paintBackground(QPainter &p, const QRectF &rect) override;
    QColor labelColor() const override { return Qt::white; }
    qreal buttonOpacity() const override { return isEnabled() ? 1.0 : 0.4; }

private:
    void applyPreferences();
};
