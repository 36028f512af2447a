#pragma once

#include <QObject>

// Whether the About sheet of the main window is shown. The About command sets it; closing the sheet
// clears it.
class AboutWindowManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool showAboutWindow READ showAboutWindow WRITE setShowAboutWindow NOTIFY showAboutWindowChanged)

public:
    static AboutWindowManager &shared();

    bool showAboutWindow() const { return m_showAboutWindow; }
    void setShowAboutWindow(bool show);

signals:
    void showAboutWindowChanged(bool show);

private:
    AboutWindowManager() = default;
    bool m_showAboutWindow = false;
};
