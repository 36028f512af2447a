#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

// One figure of the dashboard: an icon tile in the card's colour, the value and its title. Its height follows
// the font size; a narrow card shrinks its value and title a little before anything is cut.
class StatCard : public QWidget
{
    Q_OBJECT
public:
    // The colour is read when the card is drawn, so that it follows the appearance.
    using ColorOf = std::function<QColor()>;
    StatCard(const QString &title, const QString &value, const QString &icon, ColorOf color, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString title() const { return m_title; }
    QString value() const { return m_value; }
    QColor color() const;
    // The title as drawn at the card's width: whole, or cut with an ellipsis.
    QString shownTitle() const;
    // The value as drawn at the card's width: whole, or cut with an ellipsis.
    QString shownValue() const;
    // The fonts the value and the title are drawn in.
    QFont shownValueFont() const { return fittedValueFont(textWidth()); }
    QFont shownTitleFont() const { return fittedTitleFont(textWidth()); }
    // Where the value and the title are drawn, in the card's coordinates; the card's own rectangle.
    QRectF valueRect() const;
    QRectF titleRect() const;
    QRectF cardRect() const;
    // The narrowest card that still shows its value and title whole, each shrunk as far as it may be.
    int wholeWidth() const;
    // The cards draw their figures and titles at one size, the one the most pressed of them needs.
    static void shareSizes(const QList<StatCard *> &cards);
    // A grey stand-in card (the analytics loading row).
    void setPlaceholder(bool placeholder);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    qreal textWidth() const;
    qreal ownTitleSize(qreal width) const;
    qreal ownValueScale(qreal width) const;
    void updatePeers();
    QFont fittedTitleFont(qreal width) const;
    QFont fittedValueFont(qreal width) const;
    qreal valueTop() const;

    QString m_title;
    QString m_value;
    QString m_icon;
    ColorOf m_color;
    bool m_placeholder = false;
    QList<QPointer<StatCard>> m_peers;
};
