#pragma once

#include "config/DesignSystem.h"
#include "views/components/StatusTitle.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

// A rounded, filled and outlined panel that the zone screens put their content on. Colours are read
// when painting, so an appearance change needs only a repaint.
class CardFrame : public QWidget
{
    Q_OBJECT
public:
    explicit CardFrame(QWidget *parent = nullptr);

    // Fill; a function so that it follows the current appearance.
    void setFill(std::function<QColor()> fill);
    void setBorder(std::function<QColor()> border, qreal width);
    void setRadius(qreal radius);
    void setHoverFill(std::function<QColor()> fill);
    bool isHovered() const { return m_hovered; }

signals:
    void hoverChanged(bool hovered);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    std::function<QColor()> m_fill;
    std::function<QColor()> m_hoverFill;
    std::function<QColor()> m_border;
    qreal m_borderWidth = 0;
    qreal m_radius = 0;
    bool m_hovered = false;
};

// Small helpers shared by the zone screens.
QColor namedColor(DesignSystem::Color color, qreal opacity = 1.0);
// A label with this font and text colour (kept across appearances as setLabelColor says); rich text is never interpreted (texts come from the API).
QLabel *makeLabel(const QString &text, const QFont &font, const QColor &color, QWidget *parent = nullptr);
// A colour of DesignSystem's table keeps its name: the label takes the name's other value when the
// appearance switches.
void setLabelColor(QLabel *label, const QColor &color);
// A symbol image as a label, `size` logical pixels square.
QLabel *makeSymbol(const QString &symbol, int size, const QColor &tint, QWidget *parent = nullptr);
// A one-pixel separator line, indented `leadingIndent` from the leading edge.
QWidget *makeDivider(int leadingIndent = 0, QWidget *parent = nullptr);
