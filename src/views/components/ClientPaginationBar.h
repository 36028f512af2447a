#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;
class KitLabel;

// The paging bar under a client-paged list: "Page x of y", "Showing n of total", a per-page
// picker (10, 50, 100) and previous/next. It changes the page only through its buttons and by
// going back to page 1 when the page size changes. Hidden while there are no items.
class ClientPaginationBar : public QWidget
{
    Q_OBJECT
public:
    explicit ClientPaginationBar(bool compact = false, QWidget *parent = nullptr);

    void setCounts(int totalCount, int shownCount);
    void setCurrentPage(int page);
    void setPerPage(int perPage);
    void setCompact(bool compact);

    int currentPage() const { return m_currentPage; }
    int perPage() const { return m_perPage; }
    int totalCount() const { return m_totalCount; }
    int shownCount() const { return m_shownCount; }
    int totalPages() const;

    QPushButton *previousButton() const { return m_previous; }
    QPushButton *nextButton() const { return m_next; }
    QComboBox *perPagePicker() const { return m_picker; }
    // The visible page text (regular or compact form).
    QString pageText() const;
    QString showingText() const;

signals:
    void currentPageChanged(int page);
    void perPageChanged(int perPage);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    void refresh();
    void applyPreferences();

    int m_currentPage = 1;
    int m_perPage = 10;
    int m_totalCount = 0;
    int m_shownCount = 0;
    bool m_compact = false;

    KitLabel *m_pageLabel;
    KitLabel *m_showingLabel;
    KitLabel *m_showLabel;
    QComboBox *m_picker;
    QPushButton *m_previous;
    QPushButton *m_next;
};
