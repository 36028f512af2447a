#pragma once

#include <QPointer>
#include <QStackedWidget>

class SitesView;

// The detail column of the main screen: the screen of the selected section, or a placeholder while
// none is selected. The Sites section is a navigation stack: a zone screen is pushed over the list
// and popped off again. The keyboard that was in the screen going goes to the one shown next.
class SectionDetailView : public QStackedWidget
{
    Q_OBJECT
public:
    explicit SectionDetailView(QWidget *parent = nullptr);

    // Replaces the section's screen (the old one is thrown away); null shows the placeholder.
    void showScreen(QWidget *screen);
    // The Sites screen, as the root of a new navigation stack.
    void showSites(SitesView *sites);

    // The section's screen (for Sites: its stack).
    QWidget *screen() const { return m_current; }
    // What is shown: the top of the Sites stack, or the section's screen.
    QWidget *shownWidget() const;
    SitesView *sitesView() const { return m_sitesView.data(); }
    bool hasSitesStack() const { return !m_sitesStack.isNull(); }

    // Over the Sites screen, after popping what was there; nothing happens without a Sites stack.
    void push(QWidget *screen);
    void popToSites();

private:
    // The keyboard in `leaving` (or nowhere) goes to the screen shown next: until then this view holds it.
    bool parkKeyboard(QWidget *leaving);

    QPointer<QWidget> m_current;
    QPointer<QStackedWidget> m_sitesStack;
    QPointer<SitesView> m_sitesView;
};
