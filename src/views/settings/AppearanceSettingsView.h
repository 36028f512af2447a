#pragma once

#include <QWidget>

class KitLabel;
class QComboBox;
class SegmentedPicker;

// The appearance page: colour scheme, tint, font family and size, with a preview and a reset. It keeps
// no copy of its own: every control reads and writes the shared preferences.
class AppearanceSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit AppearanceSettingsView(QWidget *parent = nullptr);

private:
    void sync();

    SegmentedPicker *m_scheme = nullptr;
    QComboBox *m_family = nullptr;
    SegmentedPicker *m_size = nullptr;
    KitLabel *m_preview = nullptr;
    QList<QWidget *> m_swatches;
};
