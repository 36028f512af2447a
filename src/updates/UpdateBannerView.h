#pragma once

#include <QString>
#include <QWidget>

// One-line banner announcing an available update, with a "View update" button.
class UpdateBannerView : public QWidget
{
    Q_OBJECT
public:
    explicit UpdateBannerView(const QString &version, QWidget *parent = nullptr);
};
