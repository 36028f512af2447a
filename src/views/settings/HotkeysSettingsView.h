#pragma once

#include <QStringList>
#include <QWidget>

// One line of the shortcuts page: key caps left to right, a label and a description.
struct ShortcutRow
{
    QStringList keys;
    QString label;
    QString description;
};

// The read-only page listing the app's keyboard shortcuts, for the settings' hotkeys tab.
class HotkeysSettingsView : public QWidget
{
    Q_OBJECT
public:
    struct Section
    {
        QString title;
        QList<ShortcutRow> rows;
    };
    // The shortcuts the page lists, by section.
    static const QList<Section> &sections();

    explicit HotkeysSettingsView(QWidget *parent = nullptr);
};
