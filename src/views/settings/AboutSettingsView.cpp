/*
 * Builds the static About page in one pass: header, brand block, a card of link rows and the
 * closing notices. The page keeps no pointers and has no refresh, since its texts come from
 * AppConfig, BuildInfo and AboutView once, at construction. The link rows are self-painted buttons
 * that hand their address to the desktop when clicked.
 */
#include "views/settings/AboutSettingsView.h"

#include "config/AppConfig.h"
#include "config/BuildInfo.h"
#include "config/DesignSystem.h"
#include "platform/Symbols.h"
#include "views/components/BrandIconView.h"
#include "views/components/KeyboardFocusRing.h"
#include "views/components/KitLabel.h"
#include "views/components/RoundedPanel.h"
#include "views/components/SettingsPageHeader.h"
#include "views/settings/SettingsKit.h"
#include "views/updates/AboutView.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

using C = DesignSystem::Color;

namespace {

// One link row: label on the left, a value and a chevron on the right.
class AboutInfoRow : public QAbstractButton
{
public:
    // The label goes into the button's own text, which paintEvent() reads back through text(); the
    // value is held separately because a button has just one text. The tooltip gives the full
    // address, which the row itself does not show.
    AboutInfoRow(const QString &label, const QString &value, bool showChevron, QUrl url, QWidget *parent)
        : QAbstractButton(parent), m_value(value), m_chevron(showChevron)
    {
        setText(label);
        setAccessibleName(label);
        setToolTip(url.toString());
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(12 + 18 + 12);
        // The address is captured by value, so the handler does not depend on the constructor's
        // argument.
        connect(this, &QAbstractButton::clicked, this, [url] { QDesktopServices::openUrl(url); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The focus background has to be painted before the texts and the chevron, or it would
        // cover them.
        if (KeyboardFocusRing::hasKeyboardFocus(this))
            p.fillRect(rect(), DesignSystem::color(C::separator, 0.8));
        const QFont font = DesignSystem::systemFont(13);
        p.setFont(font);
        p.setPen(DesignSystem::color(C::primaryLabel));
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        // Tracks the right edge still free for the value. In a row 300 wide it starts at 284; the
        // chevron takes 273 to 284 and the edge moves to 265, leaving a gap of 8. Without a
        // chevron the value runs up to 284.
        int right = width() - 16;
        if (m_chevron) {
            const QPixmap chevron = Symbols::pixmap(QStringLiteral("chevron.right"), 11,
                                                    DesignSystem::color(C::secondaryLabel), devicePixelRatioF());
            // The source rectangle is the whole pixmap in its own pixels, and the target is 11 by
            // 11 in logical units, so a pixmap made for a high-density screen keeps its size on
            // the page.
            p.drawPixmap(QRectF(right - 11, (height() - 11) / 2.0, 11, 11), chevron, QRectF(chevron.rect()));
            right -= 11 + 8;
        }
        p.setPen(DesignSystem::color(C::secondaryLabel));
        p.drawText(QRect(16, 0, right - 16, height()), Qt::AlignVCenter | Qt::AlignRight, m_value);
    }

private:
    QString m_value;
    bool m_chevron;
};

} // namespace

AboutSettingsView::AboutSettingsView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutSettings"));
    QVBoxLayout *column = SettingsKit::scrollColumn(this);
    QWidget *content = column->parentWidget();
    column->addWidget(settingsPageHeader(QStringLiteral("info.circle.fill"), C::green, QStringLiteral("About"),
                                         QStringLiteral("Larkspan ") + AppConfig::appVersion(), content));
    column->addWidget(new SettingsKit::Divider(content));

    // The nested layouts are filled before they join the column, so the widgets get the content
    // widget as their parent explicitly.
    auto *body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(20);
    auto *brand = new QVBoxLayout;
    brand->setContentsMargins(0, 20, 0, 0);
    brand->setSpacing(16);
    brand->addWidget(new BrandIconView(64, 16, content), 0, Qt::AlignHCenter);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addWidget(SettingsKit::label(QStringLiteral("Larkspan"), 18, QFont::Bold, C::primaryLabel, content), 0,
                     Qt::AlignHCenter);
    names->addWidget(SettingsKit::label(QStringLiteral("Version ") + AppConfig::appVersion(), 12, QFont::Normal,
                                        C::secondaryLabel, content),
                     0, Qt::AlignHCenter);
    brand->addLayout(names);
    body->addLayout(brand);

    auto *card = SettingsKit::card(content);
    card->setObjectName(QStringLiteral("aboutLinks"));
    auto *rows = static_cast<QVBoxLayout *>(card->layout());
    // Just the host is displayed as the value, without scheme or path, while the click opens the
    // full address.
    const QUrl website(BuildInfo::websiteURL());
    rows->addWidget(new AboutInfoRow(QStringLiteral("Website"), website.host(), true, website, card));
    rows->addWidget(new SettingsKit::Divider(card, 16));
    // An empty value draws nothing, which leaves the label and the chevron.
    rows->addWidget(new AboutInfoRow(QStringLiteral("Privacy Policy"), {}, true, QUrl(BuildInfo::privacyURL()), card));
    rows->addWidget(new SettingsKit::Divider(card, 16));
    rows->addWidget(new AboutInfoRow(QStringLiteral("Terms of Use"), {}, true, QUrl(BuildInfo::termsURL()), card));
    body->addWidget(card);

    auto *notices = new QVBoxLayout;
    notices->setSpacing(6);
    notices->addWidget(SettingsKit::label(AboutView::rightsNotice(), 11, QFont::Normal, C::secondaryLabel, content), 0,
                       Qt::AlignHCenter);
    // This notice is added without a layout alignment so that it gets the full width to wrap in;
    // its text is centred by the label itself. The second setRole() call repeats the colour to add
    // the opacity of 0.7.
    auto *notice = SettingsKit::label(AboutView::nonAffiliationNotice(), 10, QFont::Normal, C::secondaryLabel, content);
    notice->setRole(C::secondaryLabel, 0.7);
    notice->setWrapping(true);
    notice->setAlignment(Qt::AlignCenter);
    notices->addWidget(notice);
    body->addLayout(notices);
    column->addLayout(body);
    // The stretch takes up spare height and keeps the content at the top.
    column->addStretch(1);
}
