#pragma once

#include <QDateTime>
#include <QWidget>

#include <optional>

class UpdateManager;
class QVBoxLayout;

// The updates page: version and build, the last check, a waiting update, the check button and the
// update preferences. Redrawn whenever the update manager changes.
class UpdateSettingsView : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateSettingsView(QWidget *parent = nullptr);
    UpdateSettingsView(UpdateManager &manager, QWidget *parent = nullptr);

    static QString lastCheckLine(const std::optional<QDateTime> &date);

private:
    void rebuild();

    UpdateManager &m_manager;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
};
