#pragma once

#include <QPointer>
#include <QWidget>

class StatusBarService;
class KitLabel;
class QAbstractButton;
class QScrollArea;
class QVariantAnimation;

// The toast strip along the bottom edge of a screen: a badge with the type's icon, the message (its
// lines read as sentences, wrapped, never cut: the strip grows to half its screen, then the message
// scrolls) and a dismiss button, with a bar in the type's colour along its top edge. Shown only while
// the service is visible and has a message; slides in and out.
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
    // The strip's height at `width`: the message's, wrapped, within bounds.
    int stripHeight(int width) const;

    StatusBarService &m_service;
    KitLabel *m_message;
    QScrollArea *m_scroll;
    QAbstractButton *m_dismiss;
    QWidget *m_badge;
    bool m_showing = false;
    qreal m_progress = 0; // 0 hidden .. 1 fully in
    QVariantAnimation *m_anim;
    QWidget *m_host = nullptr;
    QPointer<QWidget> m_span;
};
