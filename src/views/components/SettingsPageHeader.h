#pragma once

#include "config/DesignSystem.h"

#include <QString>

class QWidget;

// The header that opens every settings page: a 40 pt tile in `iconColor` with the symbol in white, the
// title over the subtitle. Fixed system fonts; it carries its own insets.
QWidget *settingsPageHeader(const QString &icon, DesignSystem::Color iconColor, const QString &title,
                            const QString &subtitle, QWidget *parent = nullptr);
