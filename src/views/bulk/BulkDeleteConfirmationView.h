#pragma once

#include "views/components/ModalSheet.h"

#include <functional>

class KitLabel;
class QLineEdit;
class NameListView;
class QWidget;
class ModalFooterButtons;

// The sheet that guards deleting several zones: it says what will go, shows the text to type and
// enables its destructive button only while that text has been typed. It deletes nothing itself.
class BulkDeleteConfirmationView : public ModalSheet
{
    Q_OBJECT
public:
    // `zoneNames`: one entry a selected zone, listed as given. `hiddenNames`: those of them the list shown
    // now does not hold, named again apart so that none goes unseen.
    BulkDeleteConfirmationView(const QStringList &zoneNames, const QString &requiredText, std::function<void()> onConfirm,
                               std::function<void()> onCancel, QWidget *parent = nullptr,
                               const QStringList &hiddenNames = {});
    // "Not shown in the list now: a.example, b.example"; empty when all are shown.
    QString hiddenZonesText() const;

    QString confirmationText() const;
    void setConfirmationText(const QString &text);
    bool isConfirmationValid() const;

    // "Delete 3 Zones?" / "Delete 1 Zone?"
    static QString titleText(int zoneCount);

    QLineEdit *field() const { return m_field; }
    // The zones the sheet lists as going.
    QStringList listedZoneNames() const;
    ModalFooterButtons *footer() const { return m_footer; }
    bool isMismatchShown() const;

signals:
    void confirmationTextChanged(const QString &text);

private:
    void refresh();

    int m_zoneCount;
    QString m_requiredText;
    std::function<void()> m_onConfirm;
    std::function<void()> m_onCancel;
    QLineEdit *m_field = nullptr;
    NameListView *m_zoneList = nullptr;
    KitLabel *m_hiddenNote = nullptr;
    QWidget *m_mismatch = nullptr;
    ModalFooterButtons *m_footer = nullptr;
};
