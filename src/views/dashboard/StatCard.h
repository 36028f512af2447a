#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One figure of the dashboard: an icon tile in the card's colour, the value and its title.
class StatCard : public QWidget
{
    Q_OBJECT
public:
    StatCard(const QString &title, const QString &value, const QString &icon, const QColor &color, QWidget *parent = nullptr);

    void setValue(const QString &value);
    void setColor(const QColor &color);
    QString title() const { return m_title; }
    QString value() const { return m_value; }
    // The title as drawn at the card's width: whole, or cut with an ellipsis.
    QString shownTitle() const;
    // The value as drawn at the card's width: whole, or cut with an ellipsis.
    QString shownValue() const;
    // A grey stand-in card (the analytics loading row).
    void setPlaceholder(bool placeholder);

    QSize sizeHint() const override { return {180, 132}; }
    QSize minimumSizeHint() const override { return {120, 132}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF cardRect() const;
    qreal textWidth() const;
    QFont fittedTitleFont(qreal width) const;
    QFont fittedValueFont(qreal width) const;

    QString m_title;
    QString m_value;
    QString m_icon;
    QColor m_color;
    bool m_placeholder = false;
};
