#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

// One analytics tile: a coloured symbol square, the value in large type and the title below it.
class OverviewStatTile : public QWidget
{
    Q_OBJECT
public:
    OverviewStatTile(const QString &title, const QString &value, const QString &icon, const QColor &color,
                     QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString value() const { return m_value; }
    QString icon() const { return m_icon; }
    bool isHovered() const { return m_hovered; }
    // The value and the title as drawn at the tile's width: whole, or cut with an ellipsis.
    QString shownValue() const;
    QString shownTitle() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QString m_title;
    QString m_value;
    QString m_icon;
    QColor m_color;
    bool m_hovered = false;
};
