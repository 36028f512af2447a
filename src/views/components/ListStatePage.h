#pragma once

#include <QWidget>

class QLayout;
class QVBoxLayout;

// One state of a list screen's content (loading, error, nothing loaded, nothing matching): its parts in
// a column, centred between two flexible spaces.
class ListStatePage : public QWidget
{
    Q_OBJECT
public:
    // A `margin` below 0 keeps the style's margins.
    explicit ListStatePage(int spacing = 12, int margin = -1, QWidget *parent = nullptr);

    // Adds a part under those before it; no alignment gives it the full width (for wrapping texts).
    void add(QWidget *part, Qt::Alignment alignment = Qt::AlignHCenter);
    void add(QLayout *parts);

    // The usual loading page: a large spinner over `label`, 16 apart.
    static ListStatePage *loading(QWidget *label, QWidget *parent = nullptr);

private:
    QVBoxLayout *m_column;
};
