#pragma once

#include <QPointer>
#include <QWidget>

class StatusBarService;
class KitLabel;
class OutcomeListView;
class QVBoxLayout;
class QAbstractButton;
class QScrollArea;
class QVariantAnimation;

// The toast strip along the bottom edge of a screen: a badge with the type's icon, the message (its
// lines read as sentences, wrapped: the strip grows to half its screen, then the message scrolls) and a
// dismiss button, with a bar in the type's colour along its top edge. Shown only while the service is
// visible and has a message; slides in and out. What it lays out is bounded whatever the message: the
// sentence is cut at shownTextLength characters and a long name in it keeps both its ends (the whole in
// the tooltip and the context menu's Copy). A result that lists failures (a summary, a blank line, then a
// line per failure) shows its lines in an OutcomeListView under the summary. While a toast that stays until
// it is closed shows, the screen under it lays out above it, so that it covers nothing out of reach.
class StatusBarView : public QWidget
{
    Q_OBJECT
public:
    explicit StatusBarView(StatusBarService &service, QWidget *parent = nullptr);

    // Puts a strip over `host`, pinned to its bottom edge, above its other children: at full width, or
    // along `span` (a widget inside host, such as the content beside a sidebar) so that it never covers
    // what lies beside it.
    static StatusBarView *overlay(StatusBarService &service, QWidget *host, QWidget *span = nullptr);

    QString messageText() const;
    // The message as the one line shows it: its lines joined as sentences.
    static QString oneLine(const QString &message);
    // The message as the toast's sentence shows it: one line, cut, long names elided in the middle.
    static QString shownText(const QString &message);
    static constexpr int shownTextLength = 2000;
    static constexpr int shownRunLength = 48;
    // The lines of a list of failures shown (one more says how many follow), and the text read for them.
    static constexpr int listedOutcomes = 1000;
    static constexpr int listedTextLength = 1 << 20;
    static constexpr int toolTipLength = 2000;
    // The failure list's lines, when the toast shows one.
    OutcomeListView *outcomes() const;
    QAbstractButton *dismissButton() const { return m_dismiss; }
    // Whether the strip is drawn (visible and holding a message).
    bool isShowing() const { return m_showing; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync();
    void place();
    // While a toast that stays is shown, what it lies over keeps its height free (a bottom margin).
    void reserveRoom();
    void showMessage(const QString &message);
    // The strip's height at `width`: the message's, wrapped, and the list's, within bounds.
    struct Heights
    {
        int strip;
        int list;
        int summary;
    };
    Heights heights(int width) const;
    int stripHeight(int width) const;
    static constexpr int listSpacing = 6;

    StatusBarService &m_service;
    KitLabel *m_message;
    QScrollArea *m_scroll;
    QVBoxLayout *m_column;
    OutcomeListView *m_outcomes = nullptr;
    QString m_shownMessage;
    QAbstractButton *m_dismiss;
    QWidget *m_badge;
    bool m_showing = false;
    qreal m_progress = 0; // 0 hidden .. 1 fully in
    QVariantAnimation *m_anim;
    QWidget *m_host = nullptr;
    QPointer<QWidget> m_span;
};
