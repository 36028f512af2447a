#pragma once

#include <QString>

class QLabel;
class QWidget;

// A section title: system font 10 semibold, secondary colour, upper case, tracking 0.6.
QLabel *sectionHeader(const QString &text, QWidget *parent = nullptr);
