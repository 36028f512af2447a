// The SSL/TLS tab against the fake API, driven by clicks and keys as a user would.
#include "config/DesignSystem.h"
#include "networking/CloudflareAPIClient.h"
#include "services/KeychainService.h"
#include "services/StatusBarService.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerSSL.h"
#include "support/RunSync.h"
#include "viewmodels/SSLSettingsViewModel.h"
#include "views/components/ModalContainer.h"
#include "views/components/ModalFooterButtons.h"
#include "views/components/PrimaryButton.h"
#include "views/components/SecondaryButton.h"
#include "views/zone/HSTSEditorSheet.h"
#include "views/zone/SSLRows.h"
#include "views/zone/SSLView.h"
#include "views/zone/SegmentedPicker.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Fault = FakeCloudflareServer::Fault;

// A key typed outside any event loop: what it closes is deleted as it would be in the running app.
void typeKey(QWidget *widget, Qt::Key key)
{
    // Delivered straight to the widget and handled before the call returns, so the effects can be
    // checked on the next line.
    QTest::keyClick(widget, key);
    // deleteLater() posts an event that sendPostedEvents handles when asked for by type, here for
    // all objects. A sheet or box closed by the key is gone after this, so callers ask the view
    // again instead of using their old pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Finds a button by its exact text and returns null if there is none. The text is the handle
// because a box changes its wording between "Disable" and "Enable".
QAbstractButton *dialogButton(QMessageBox *box, const QString &text)
{
    for (QAbstractButton *b : box->buttons())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Builds the real tab on a fresh fake for each test. Tests usually set the fake's state or faults,
// call openTab() and then act on widgets, checking the PATCH requests sent and what the widgets
// show afterwards.
class SSLTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CloudflareAPIClient::setBaseURL(fake.baseURL());
        // The tab loads nothing without a token, so this has to be in place before a view is
        // shown.
        KeychainService::setCachedTokenForTesting(QStringLiteral("test-token"));
        const auto &z = fake.addZone("example.com");
        // Copied by value, so the tests do not depend on the fake's own record.
        zone = Zone{z.id, z.name, z.status};
        ssl = FakeSSLRoutes::install(fake);
        // The status bar service is shared, so a message from an earlier test must not be on show
        // when this one starts.
        StatusBarService::shared().hide();
    }
    void TearDown() override { KeychainService::setCachedTokenForTesting(std::nullopt); }

    int pending() const
    {
        int n = 0;
        for (const auto &r : fake.requests())
            n += r.status == 0;
        return n;
    }

    // Returns a tab whose first load has ended. Starting state and read faults have to be set
    // before the call; faults for a PATCH can come after it.
    std::unique_ptr<SSLView> openTab()
    {
        auto view = std::make_unique<SSLView>(zone);
        view->resize(900, 1800);
        view->show();
        // Both conditions are needed: nothing is in flight before loading begins either, so the
        // count of ten, one for each read of the tab, shows that it has taken place. Refused reads
        // count as well.
        EXPECT_TRUE(waitUntil([&] { return fake.requestCount() >= 10 && view->viewModel()->loadsInFlight() == 0; }));
        // Drops the initial reads, so that later checks see just what the test itself caused.
        fake.clearRequests();
        return view;
    }
    QList<FakeCloudflareServer::Request> patches() const { return fake.requests("PATCH", ".*"); }

    FakeCloudflareServer fake;
    FakeSSLRoutes *ssl = nullptr;
    Zone zone;
};

} // namespace

TEST_F(SSLTabTest, WithoutATokenNothingLoadsAndTheInitialLookShows)
{
    // Undoes what SetUp did, before the view exists.
    KeychainService::setCachedTokenForTesting(std::nullopt);
    SSLView view(zone);
    view.show();
    // Proving that nothing happens needs some time to pass: a load started by mistake would reach
    // the fake within it.
    QTest::qWait(100);
    EXPECT_EQ(fake.requestCount(), 0);
    EXPECT_EQ(view.encryptionModeState(), SSLView::SectionState::loading);
    // Certificates start as an empty list and HSTS with a default configuration, so both have
    // something to show, while the other sections wait for a first value.
    EXPECT_EQ(view.certificatesState(), SSLView::SectionState::empty);
    EXPECT_EQ(view.minTLSVersionState(), SSLView::SectionState::loading);
    EXPECT_EQ(view.universalSSLState(), SSLView::SectionState::loading);
    EXPECT_EQ(view.hstsState(), SSLView::SectionState::content);
    EXPECT_EQ(view.hstsButton()->text(), "Configure…");
    EXPECT_FALSE(view.isCTMonitoringSectionShown());
    for (auto *row : view.toggleRows()) {
        EXPECT_TRUE(row->showsSpinner());
        EXPECT_TRUE(row->toggle()->isHidden());
    }
}

TEST_F(SSLTabTest, APermissionFailureShowsItsTextWhileTheOthersFill)
{
    // The two refusals are shown differently: the 403 on the mode gives the section the permission
    // text, the 400 on TLS 1.3 puts a lock in place of the switch. Both are injected before the
    // tab opens, because that is when the reads are sent.
    fake.injectFault("GET", QRegularExpression(".*/settings/ssl"), Fault::error(403, 9109, "Unauthorized"));
    fake.injectFault("GET", QRegularExpression(".*/settings/tls_1_3"), Fault::error(400, 1, "Plan"));
    auto view = openTab();
    EXPECT_EQ(view->encryptionModeState(), SSLView::SectionState::unavailable);
    EXPECT_EQ(view->sectionUnavailableText("Encryption Mode"), SSLSettingsViewModel::permissionUnavailableText);
    EXPECT_EQ(view->minTLSVersionState(), SSLView::SectionState::content);
    EXPECT_EQ(view->certificatesState(), SSLView::SectionState::content);
    EXPECT_EQ(view->certificateRows().size(), 1);
    // Dividers go between rows, so a single row has none.
    EXPECT_EQ(view->certificateDividerCount(), 0);
    // Rows are found by position: 0 is Always Use HTTPS and 1 is TLS 1.3.
    SettingToggleRow *tls13 = view->toggleRows().at(1);
    EXPECT_TRUE(tls13->showsLock());
    EXPECT_TRUE(tls13->toggle()->isHidden());
    SettingToggleRow *https = view->toggleRows().at(0);
    EXPECT_FALSE(https->toggle()->isHidden());
    // Visible and unchecked: the fake's stored value is off, which must not look like a missing
    // one.
    EXPECT_FALSE(https->toggle()->isChecked());
    EXPECT_EQ(view->universalSSLState(), SSLView::SectionState::content);
    EXPECT_EQ(view->universalSSLButton()->text(), "Disable Universal SSL");
    EXPECT_TRUE(view->isCTMonitoringSectionShown());
}

TEST_F(SSLTabTest, ModeCardsSendOnlyForANewMode)
{
    auto view = openTab();
    // Full is the mode the fake starts with, so this card is selected without any setup.
    SSLModeCard *current = view->modeCard(SSLMode::full);
    ASSERT_TRUE(current->isSelected());
    QTest::mouseClick(current, Qt::LeftButton);
    // Leaves time for a wrongly sent request to arrive before its absence is checked.
    QTest::qWait(50);
    EXPECT_TRUE(patches().isEmpty());

    // Holds the answer back for 150 ms, so the saving state lasts long enough to be looked at.
    fake.injectFault("PATCH", QRegularExpression(".*"), Fault::delay(150));
    SSLModeCard *strict = view->modeCard(SSLMode::strict);
    strict->setFocus();
    QTest::keyClick(strict, Qt::Key_Return);
    // The new mode is selected at once, before the server has answered.
    EXPECT_TRUE(strict->isSelected());
    // While saving, every card is disabled and a press does nothing.
    EXPECT_FALSE(view->modeCard(SSLMode::off)->isEnabled());
    // If this press got through, a second PATCH with "off" would follow, and the count of one
    // below would fail.
    QTest::mouseClick(view->modeCard(SSLMode::off), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isSavingSSLMode(); }));
    ASSERT_EQ(patches().size(), 1);
    EXPECT_EQ(patches().first().json(), (QJsonObject{{"value", "strict"}}));
    // Once the save is over the cards can be used again.
    EXPECT_TRUE(view->modeCard(SSLMode::off)->isEnabled());
}

TEST_F(SSLTabTest, AFailedToggleShowsTheOldValueWithoutASecondRequest)
{
    auto view = openTab();
    SettingToggleRow *https = view->toggleRows().at(0);
    ASSERT_FALSE(https->toggle()->isChecked());
    // Refuses the coming PATCH. The message given here is the text the status bar has to show at
    // the end.
    fake.injectFault("PATCH", QRegularExpression(".*"), Fault::error(403, 1, "Not allowed"));
    https->toggle()->setFocus();
    QTest::keyClick(https->toggle(), Qt::Key_Space);
    // The switch moves at once and is locked until the answer comes, so a second press can't
    // overlap the first request.
    EXPECT_TRUE(https->toggle()->isChecked());
    EXPECT_FALSE(https->toggle()->isEnabled());
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isSavingAlwaysUseHTTPS(); }));
    // Setting the switch back from code could itself set off another save. The pause lets such a
    // request show up before the PATCH requests are counted.
    QTest::qWait(50);
    EXPECT_FALSE(https->toggle()->isChecked());
    EXPECT_TRUE(https->toggle()->isEnabled());
    EXPECT_EQ(patches().size(), 1);
    EXPECT_EQ(StatusBarService::shared().messageText(), "Not allowed");
}

TEST_F(SSLTabTest, MinimumTLSPickerSendsThePickedVersion)
{
    auto view = openTab();
    SegmentedPicker *picker = view->minTLSVersionPicker();
    EXPECT_EQ(picker->currentIndex(), 0);
    EXPECT_EQ(picker->titles(), (QStringList{"TLS 1.0", "TLS 1.1", "TLS 1.2", "TLS 1.3"}));
    // An index into the titles above: 2 is "TLS 1.2", which goes out as "1.2".
    picker->pick(2);
    // The saving flag is also false before a save begins, so the wait asks for the request as
    // well.
    ASSERT_TRUE(waitUntil([&] { return !view->viewModel()->isSavingMinTLSVersion() && patches().size() == 1; }));
    EXPECT_EQ(patches().first().json(), (QJsonObject{{"value", "1.2"}}));
    EXPECT_EQ(picker->currentIndex(), 2);
}

TEST_F(SSLTabTest, HSTSEditorGatesSaveBehindTheAcknowledgementAndClosesOnlyAfterSuccess)
{
    auto view = openTab();
    QTest::mouseClick(view->hstsButton(), Qt::LeftButton);
    HSTSEditorSheet *sheet = view->hstsEditor();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->optionsPanel()->isHidden());
    EXPECT_TRUE(sheet->isSaveEnabled()); // HSTS off: no acknowledgement needed

    // Switching HSTS on reveals the options and at the same time withdraws Save until the
    // acknowledgement is ticked.
    QTest::keyClick(sheet->enableSwitch(), Qt::Key_Space);
    EXPECT_FALSE(sheet->optionsPanel()->isHidden());
    EXPECT_FALSE(sheet->isSaveEnabled());
    EXPECT_FALSE(sheet->footer()->primaryButton()->isEnabled());
    // Index 3 stands for 31536000 seconds, 365 days, which the summary later gives as 12 months.
    sheet->maxAgePicker()->pick(3);
    sheet->preloadBox()->click();
    EXPECT_FALSE(sheet->preloadNote()->isHidden());
    sheet->acknowledgementBox()->click();
    EXPECT_TRUE(sheet->isSaveEnabled());

    // A refused save keeps the sheet and the edits.
    fake.injectFault("PATCH", QRegularExpression(".*"), Fault::error(400, 1, "HSTS refused"));
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    // Waits for the request to be logged and for the answer to be processed; with one of the two,
    // the checks below could run too early.
    ASSERT_TRUE(waitUntil([&] { return patches().size() == 1 && !view->viewModel()->isSavingHSTS(); }));
    QTest::qWait(50);
    // Has to come before the sheet is used again: had the refused save closed it, the old pointer
    // would no longer be valid.
    ASSERT_TRUE(view->hstsEditor());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->config(), (HSTSConfig{true, 31536000, false, true, false}));
    // The edits live in the sheet; the view model keeps the old configuration until a save
    // succeeds.
    EXPECT_FALSE(view->viewModel()->hsts().enabled);

    // The fault served the first PATCH, so the same press now succeeds without any new edit.
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->hstsEditor(); }));
    ASSERT_EQ(patches().size(), 2);
    EXPECT_EQ(patches().last().json().value("value").toObject().value("strict_transport_security").toObject(),
              (QJsonObject{{"enabled", true}, {"max_age", 31536000}, {"include_subdomains", false}, {"preload", true}, {"nosniff", false}}));
    EXPECT_EQ(view->hstsButton()->text(), "Edit…");
    // Options that are off are left out: subdomains and nosniff are false here, so just the age
    // and preload appear.
    EXPECT_EQ(view->findChild<QLabel *>("hstsSummary")->text(), "Max-Age: 12 months · Preload");
}

TEST_F(SSLTabTest, HSTSEditorKeepsAnUnlistedMaxAgeUntilAPickAndCancelSendsNothing)
{
    // 86400 seconds, one day, is not among the picker's choices. The picker then shows index 0,
    // but the configuration must keep 86400 until the user picks something.
    fake.setSetting(zone.id, "security_header",
                    QJsonObject{{"strict_transport_security", QJsonObject{{"enabled", true},
                                                                          {"max_age", 86400},
                                                                          {"include_subdomains", false},
                                                                          {"preload", false},
                                                                          {"nosniff", false}}}});
    auto view = openTab();
    view->showHSTSEditor();
    HSTSEditorSheet *sheet = view->hstsEditor();
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->optionsPanel()->isHidden());
    EXPECT_EQ(sheet->maxAgePicker()->currentIndex(), 0);
    // An enabled policy needs the acknowledgement even when nothing has been edited yet.
    EXPECT_FALSE(sheet->isSaveEnabled());
    sheet->acknowledgementBox()->click();
    // Switching HSTS off offers Save whatever the acknowledgement says, and keeps the options' values.
    sheet->acknowledgementBox()->click();
    // The box was ticked and unticked again, so Save is offered here because HSTS is off, and the
    // next click on the switch withdraws it.
    sheet->enableSwitch()->click();
    EXPECT_TRUE(sheet->isSaveEnabled());
    sheet->enableSwitch()->click();
    EXPECT_FALSE(sheet->isSaveEnabled());
    sheet->acknowledgementBox()->click();
    // Neither the two switch clicks nor the index 0 on show has replaced the loaded age.
    EXPECT_EQ(sheet->config().maxAge, 86400);

    typeKey(sheet, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view->hstsEditor(); }));
    EXPECT_TRUE(patches().isEmpty());

    view->showHSTSEditor();
    // The pointer is fetched anew because the first sheet was deleted when Escape closed it. The
    // new sheet starts without the acknowledgement, so it is ticked again.
    sheet = view->hstsEditor();
    sheet->acknowledgementBox()->click();
    // Index 0 is already displayed, so going to 1 first makes the return to 0 a real change. The
    // age sent is then 0, the value of that choice, and no longer 86400.
    sheet->maxAgePicker()->pick(1);
    sheet->maxAgePicker()->pick(0);
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !view->hstsEditor(); }));
    EXPECT_EQ(patches().last().json().value("value").toObject().value("strict_transport_security").toObject().value("max_age"),
              QJsonValue(0));
}

TEST_F(SSLTabTest, WhileSavingTheSheetIgnoresEscapeAndSave)
{
    auto view = openTab();
    view->showHSTSEditor();
    HSTSEditorSheet *sheet = view->hstsEditor();
    // 300 ms in which the sheet is saving. HSTS is off here, so Save works without the
    // acknowledgement.
    fake.injectFault("PATCH", QRegularExpression(".*"), Fault::delay(300));
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->isSaving());
    EXPECT_TRUE(sheet->footer()->isLoading());
    // Sent while the answer is outstanding. The sheet must ignore both this and the second press
    // on Save: it stays open, and one PATCH is logged in the end.
    QTest::keyClick(sheet, Qt::Key_Escape);
    QTest::mouseClick(sheet->footer()->primaryButton(), Qt::LeftButton);
    EXPECT_TRUE(view->hstsEditor());
    // The first save completes normally and closes the sheet, so the ignored Escape did not cancel
    // it.
    ASSERT_TRUE(waitUntil([&] { return !view->hstsEditor(); }));
    EXPECT_EQ(patches().size(), 1);
}

TEST_F(SSLTabTest, UniversalSSLConfirmationQuotesTheZoneAndDisableSendsFalse)
{
    auto view = openTab();
    QTest::mouseClick(view->universalSSLButton(), Qt::LeftButton);
    QMessageBox *box = view->universalSSLConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "Disable Universal SSL");
    EXPECT_TRUE(box->text().contains("\"example.com\""));
    // Escape counts as a refusal: the box goes away and no request is sent.
    typeKey(box, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return !view->universalSSLConfirmation(); }));
    EXPECT_TRUE(patches().isEmpty());

    QTest::mouseClick(view->universalSSLButton(), Qt::LeftButton);
    box = view->universalSSLConfirmation();
    ASSERT_TRUE(box);
    // Checked before the click because dialogButton() returns null when the wording differs.
    QAbstractButton *disable = dialogButton(box, "Disable");
    ASSERT_TRUE(disable);
    disable->click();
    // The click closes the box, whose deletion is posted; handling it now means the later question
    // finds the new box and not the old one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(waitUntil([&] { return patches().size() == 1 && !view->viewModel()->isSavingUniversalSSL(); }));
    EXPECT_EQ(patches().first().json(), (QJsonObject{{"enabled", false}}));
    // Looks at the fake's state as well as at the request, so the change is known to have been
    // stored.
    EXPECT_FALSE(ssl->universalSSLEnabled(zone.id));
    EXPECT_EQ(view->universalSSLButton()->text(), "Enable Universal SSL");

    // The same button now leads the other way: title, button text and value sent all follow the
    // current state.
    QTest::mouseClick(view->universalSSLButton(), Qt::LeftButton);
    box = view->universalSSLConfirmation();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->windowTitle(), "Enable Universal SSL");
    dialogButton(box, "Enable")->click();
    ASSERT_TRUE(waitUntil([&] { return patches().size() == 2 && !view->viewModel()->isSavingUniversalSSL(); }));
    EXPECT_EQ(patches().last().json(), (QJsonObject{{"enabled", true}}));
}

TEST_F(SSLTabTest, CertificatePacksShowTheirRowsWithDividersBetween)
{
    const auto pack = [](const QString &id, const QJsonValue &status) {
        QJsonObject p{{"id", id}, {"type", "advanced"}, {"hosts", QJsonArray{"a.example.com"}}};
        // A null status leaves the key out, since a missing status and one set to null are
        // different JSON.
        if (!status.isNull())
            p.insert("status", status);
        return p;
    };
    // The third pack has no type, hosts or certificates. Its row falls back to "Universal" and
    // "N/A" and shows no expiry.
    ssl->setCertificatePacks(zone.id, {pack("1", "active"), pack("2", "active"), QJsonObject{{"id", "3"}, {"status", "active"}}});
    auto view = openTab();
    const auto rows = view->certificateRows();
    ASSERT_EQ(rows.size(), 3);
    // Three rows have two dividers between them.
    EXPECT_EQ(view->certificateDividerCount(), 2);
    EXPECT_EQ(rows[0]->typeText(), "Advanced");
    EXPECT_EQ(rows[0]->statusText(), "Active");
    EXPECT_EQ(rows[2]->hostsText(), "N/A");
    EXPECT_EQ(rows[2]->typeText(), "Universal");
    EXPECT_TRUE(rows[2]->expiryText().isEmpty());

    // The remaining cases build rows directly from a pack, without the tab or the fake.
    CertificatePack odd;
    odd.id = "x";
    odd.status = "pending_validation";
    // The first certificate has no date and the second has one; the row must stay without an
    // expiry and not search further.
    odd.certificates = QList<EdgeCertificate>{EdgeCertificate{}, EdgeCertificate{"c", "active", "2026-03-01T12:00:00Z"}};
    CertificatePackRow row(odd);
    EXPECT_EQ(row.statusText(), "Pending Validation");
    EXPECT_EQ(row.statusColor(), CertificatePackRow::statusColor("orange"));
    EXPECT_TRUE(row.expiryText().isEmpty()); // only the first certificate counts
    // The same pack without a status, and with the dated certificate now in first place, so the
    // expiry appears.
    odd.status.reset();
    odd.certificates = QList<EdgeCertificate>{EdgeCertificate{"c", "active", "2026-03-01T12:00:00Z"}};
    CertificatePackRow unknown(odd);
    EXPECT_EQ(unknown.statusText(), "Unknown");
    EXPECT_EQ(unknown.statusColor(), CertificatePackRow::statusColor("gray"));
    // Noon UTC falls on the same day in zones from UTC-12 to UTC+11, which keeps this date steady
    // across most machines.
    EXPECT_EQ(unknown.expiryText(), "Expires Mar 1, 2026");
}

// A zone's packs are not paged: past the first rows the rest are counted, whatever their number.
TEST_F(SSLTabTest, ManyCertificatePacksShowTheFirstRowsAndACount)
{
    // Ids and hosts are numbered from 0 to 4999, so the first row can be recognised as h0.
    QJsonArray packs;
    for (int i = 0; i < 5000; ++i)
        packs.append(QJsonObject{{"id", QString::number(i)}, {"type", "advanced"}, {"status", "active"},
                                 {"hosts", QJsonArray{QStringLiteral("h%1.example.com").arg(i)}}});
    ssl->setCertificatePacks(zone.id, packs);
    auto view = openTab();
    const auto rows = view->certificateRows();
    ASSERT_FALSE(rows.isEmpty());
    // A limit and not an exact number; the text of the count is worked out from the rows found.
    // With 20 rows it would read "and 4980 more".
    EXPECT_LE(rows.size(), 20);
    EXPECT_EQ(rows.first()->hostsText(), "h0.example.com");
    auto *more = view->findChild<QLabel *>("morePacks");
    ASSERT_TRUE(more);
    EXPECT_EQ(more->text(), QStringLiteral("and %1 more").arg(5000 - rows.size()));
    // Bounds the widgets of the whole tab, so that packs counted but not shown do not cost hidden
    // widgets either.
    EXPECT_LT(view->findChildren<QWidget *>().size(), 1000);
}

TEST_F(SSLTabTest, CertificateTransparencySwitchSendsTheNewValue)
{
    auto view = openTab();
    ASSERT_TRUE(view->isCTMonitoringSectionShown());
    EXPECT_FALSE(view->ctMonitoringSwitch()->isChecked());
    // The switch starts off, so one click has to send true.
    QTest::mouseClick(view->ctMonitoringSwitch(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return patches().size() == 1 && !view->viewModel()->isSavingCTMonitoring(); }));
    EXPECT_EQ(patches().first().json(), (QJsonObject{{"enabled", true}}));
    EXPECT_TRUE(ssl->ctAlerting(zone.id).enabled);
}

TEST_F(SSLTabTest, ModeCardBadgesAndWarnings)
{
    auto view = openTab();
    // Goes through all modes, so the absence of a badge or warning is checked too: the badge
    // belongs to strict alone, the warning to flexible and full.
    for (const SSLMode mode : SSLModes::allCases) {
        SSLModeCard *card = view->modeCard(mode);
        EXPECT_EQ(bool(card->findChild<QWidget *>("recommendedBadge")), mode == SSLMode::strict);
        EXPECT_EQ(bool(card->findChild<QWidget *>("modeWarning")), mode == SSLMode::flexible || mode == SSLMode::full);
    }
}

// A certificate's status reads on its tinted capsule in either appearance, whatever its colour.
TEST(SSLCapsuleTest, StatusTextKeepsBadgeContrastOnItsCapsule)
{
    // The palette belongs to the whole application, so it is kept here and put back at the end for
    // the tests that follow.
    const QPalette before = QGuiApplication::palette();
    for (const bool dark : {false, true}) {
        // Set before the row is built, so that the row takes its colours from this appearance.
        QGuiApplication::setPalette(DesignSystem::palette(dark));
        for (const char *status : {"active", "pending_validation", "expired"}) {
            CertificatePack pack;
            pack.id = "p";
            pack.status = QString::fromLatin1(status);
            CertificatePackRow row(pack);
            // The row is not shown in a window, so its size is set by hand.
            row.resize(row.sizeHint());
            QWidget *badge = nullptr;
            // The capsule is recognised by its accessible name, which equals the status text.
            for (QWidget *child : row.findChildren<QWidget *>())
                if (child->accessibleName() == row.statusText())
                    badge = child;
            ASSERT_TRUE(badge) << status;
            // On the card it sits on.
            QImage image(badge->size(), QImage::Format_RGB32);
            // The image has no alpha channel, so a translucent capsule is blended with this
            // colour, as it would be on a card.
            image.fill(DesignSystem::color(DesignSystem::Color::controlBackground));
            // DrawChildren without DrawWindowBackground leaves the card colour in place around the
            // capsule.
            badge->render(&image, {}, {}, QWidget::DrawChildren);
            // The capsule's fill beside the text, and the text's strongest pixel against it.
            const QColor fill = image.pixelColor(image.width() - 4, image.height() / 2);
            // Contrast is a ratio whose lowest value is 1, for two equal colours. The edges of
            // letters are smoothed into the fill, so the highest ratio found comes closest to the
            // real text colour.
            qreal best = 1;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 16; x < image.width() - 6; ++x)
                    best = std::max(best, DesignSystem::contrast(image.pixelColor(x, y), fill));
            // The 0.05 allows for smoothing and rounding in the drawn pixels.
            EXPECT_GE(best, DesignSystem::badgeContrast - 0.05) << (dark ? "dark " : "light ") << status;
        }
    }
    QGuiApplication::setPalette(before);
}
