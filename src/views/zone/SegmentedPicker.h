#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

class QButtonGroup;

// A row of mutually exclusive text segments. Picking a segment emits `picked`; the owner decides
// whether the selection changes (it calls setCurrentIndex).
class SegmentedPicker : public QWidget
{
    Q_OBJECT
public:
    explicit SegmentedPicker(const QStringList &titles, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    // Shows `index` as selected without emitting anything.
    void setCurrentIndex(int index);
    void setAccentColor(const QColor &color);
    QStringList titles() const { return m_titles; }
    // Picks segment `index` as a user would.
    void pick(int index);

signals:
    void picked(int index);

private:
    void restyle();

    QStringList m_titles;
    QButtonGroup *m_group = nullptr;
    int m_current = -1;
    QColor m_accent;
};
