#pragma once

class KitLabel;
class QWidget;

// A red-tinted panel with a warning symbol and a wrapping text; the sheet sets the text through *text.
QWidget *makeErrorPanel(KitLabel **text);
