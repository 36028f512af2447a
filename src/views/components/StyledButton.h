#pragma once

#include <QPushButton>

class QVariantAnimation;

// Base of the kit's button styles: a rounded rectangle (radius 8) that scales about its centre
// while pressed (0.15 s ease-in-out) and draws its label, with an optional leading symbol, itself.
class StyledButton : public QPushButton
{
    Q_OBJECT
public:
    explicit StyledButton(const QString &text = {}, QWidget *parent = nullptr);

    // Optional leading symbol (Symbols name); empty for none.
    void setSymbol(const QString &name);
    QString symbol() const { return m_symbol; }
    // Draw the symbol after the text instead of before it.
    void setSymbolTrailing(bool trailing);
    // Size of the symbol in pixels (0: follows the font).
    void setSymbolSize(int size);
    // A small spinner in place of the symbol; a loading button is disabled.
    void setLoading(bool loading);
    bool isLoading() const { return m_loading; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Padding around the label (16 x 12 by default).
    void setContentPadding(int horizontal, int vertical);

protected:
    // Scale while pressed (0.97 for text buttons, 0.95 for icon buttons).
    void setPressedScale(qreal scale) { m_pressedScale = scale; }
    // Draws the background in `rect` (already scaled); subclasses fill and outline.
    virtual void paintBackground(QPainter &p, const QRectF &rect) = 0;
    virtual QColor labelColor() const = 0;
    // Opacity of the whole button (1.0 unless a style dims it).
    virtual qreal buttonOpacity() const { return 1.0; }
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

    qreal currentScale() const { return m_scale; }

private:
    void animateTo(qreal scale);

    QString m_symbol;
    bool m_trailing = false;
    int m_symbolSize = 0;
    bool m_loading = false;
    int m_padH = 16;
    int m_padV = 12;
    qreal m_pressedScale = 0.97;
    qreal m_scale = 1.0;
    int m_spinAngle = 0;
    QVariantAnimation *m_anim = nullptr;
    QTimer *m_spinTimer = nullptr;
};
