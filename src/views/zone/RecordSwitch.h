#pragma once

#include <QAbstractButton>
#include <QColor>

// A small on/off switch (a checkable button drawn as a track and a knob), tinted when on.
class RecordSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit RecordSwitch(const QColor &tint, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_tint;
};
