#pragma once

#include <QWidget>

#include <functional>

class QScrollArea;
class QVBoxLayout;
class QToolButton;
class KitLabel;

// The frame of every sheet: a title bar (with a close button when `onClose` is given), a
// scrolling body inset 24, and a fixed footer inset 16. 640 wide, at most 640 high.
class ModalContainer : public QWidget
{
    Q_OBJECT
public:
    ModalContainer(const QString &title, std::function<void()> onClose, QWidget *content = nullptr,
                   QWidget *footer = nullptr, QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // Takes ownership; replaces any previous body or footer.
    void setContent(QWidget *content);
    void setFooter(QWidget *footer);
    QWidget *content() const { return m_content; }
    QWidget *footer() const { return m_footer; }
    QScrollArea *scrollArea() const { return m_scroll; }
    // Null when the container has no close button.
    QToolButton *closeButton() const { return m_close; }

    static constexpr int width = 640;
    static constexpr int maxHeight = 640;

    // A sheet whose body can grow long (results): any width from the usual one, and a height that follows
    // the body up to `heightLimit` instead of 640.
    void setResizable(int heightLimit);
    // At most this high whatever the body, so that the sheet stays inside a small window (the body scrolls).
    void setHeightCap(int cap);
    int heightCap() const { return m_heightCap; }
    // At most this wide, for a screen narrower than the sheet: the body scrolls sideways for what does not fit.
    void setWidthCap(int cap);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Drop-downs and spin boxes of the body take the wheel only when focused; otherwise it scrolls the body.
    void guardWheelControls();
    KitLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_footer = nullptr;
    int m_heightLimit = maxHeight;
    int m_heightCap = QWIDGETSIZE_MAX;
    int m_widthCap = QWIDGETSIZE_MAX;
    // The usual width, within the cap.
    int usualWidth() const;
    bool m_resizable = false;
    QVBoxLayout *m_footerHost = nullptr;
};
