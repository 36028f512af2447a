// Saves pictures of the Workers KV namespaces list, a namespace's keys and the value editor when
// LARKSPAN_SCREENSHOT_DIR is set (run under Xvfb for real fonts); otherwise skipped.
#include <gtest/gtest.h>

#include "networking/CloudflareAPIClient.h"
#include "support/FakeCloudflareServer.h"
#include "support/FakeCloudflareServerKV.h"
#include "support/RunSync.h"
#include "support/ScreenshotDir.h"
#include "viewmodels/KVViewModel.h"
#include "views/kv/KVNamespaceKeysView.h"
#include "views/kv/KVView.h"
#include "views/kv/KeyValueEditorSheet.h"

#include <QDateTime>
#include <QDir>
#include <QTest>

namespace {

// Each test shows a real KVView, and the first one polls the view model until a load has ended
// before it calls save(), so the fixed wait here only has to cover drawing, not network answers. A
// picture that can't be written fails the test, but ASSERT_TRUE returns from this helper alone, so
// the caller goes on to its next picture.
void save(QWidget &w, const QString &name)
{
    QTest::qWait(450); // animations settle
    w.repaint();
    const QString path = screenshotFile(name + QStringLiteral(".png"));
    ASSERT_TRUE(w.grab().save(path)) << path.toStdString();
}

TEST(KVScreenshot, namespacesKeysAndEditor)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    // Declared before the view so that it is destroyed after it, and the base URL is set before
    // the view exists to send requests.
    FakeCloudflareServer fake;
    CloudflareAPIClient::setBaseURL(fake.baseURL());
    fake.addAccount("Northwind Studio", "acc1");
    fake.kv().seedDemo("acc1");
    for (const char *title : {"feature-flags", "image-cache", "redirects", "translations"})
        fake.kv().addNamespace("acc1", title);

    KVView view(QStringLiteral("demo-token"), QStringLiteral("acc1"));
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingNamespaces(); }));
    save(view, QStringLiteral("kv-namespaces"));

    // The title looked up here is not among those added above, so it has to come from seedDemo().
    KVNamespace sessions;
    for (const auto &ns : view.viewModel()->namespaces()) {
        if (ns.title == QStringLiteral("sessions"))
            sessions = ns;
    }
    view.openNamespace(sessions);
    // An idle view model may also hold an empty list, so the wait asks for at least one key as
    // well.
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingKeys() && !view.viewModel()->keys().isEmpty(); }));
    save(view, QStringLiteral("kv-keys"));

    view.popToNamespaces();
    KVNamespace config;
    // Read without a new wait: the list loaded at the start is still used after going back.
    for (const auto &ns : view.viewModel()->namespaces()) {
        if (ns.title == QStringLiteral("app-config"))
            config = ns;
    }
    view.openNamespace(config);
    ASSERT_TRUE(waitUntil([&] { return !view.viewModel()->isLoadingKeys() && !view.viewModel()->keys().isEmpty(); }));
    KVKey flags;
    for (const auto &key : view.viewModel()->keys()) {
        if (key.name == QStringLiteral("feature-flags"))
            flags = key;
    }
    view.keysView()->openEditor(flags);
    KeyValueEditorSheet *sheet = view.keysView()->editorSheet();
    ASSERT_TRUE(sheet);
    // The value arrives after the sheet opens; grabbing earlier would picture the loading state.
    ASSERT_TRUE(waitUntil([&] { return !sheet->isLoadingValue(); }));
    save(*sheet, QStringLiteral("kv-value-editor"));
    sheet->reject();
}

// Under "All Accounts": the "Choose an account" page, and the header's "+" dimmed and disabled.
TEST(KVScreenshot, chooseAnAccount)
{
    if (screenshotDir().isEmpty())
        GTEST_SKIP() << "LARKSPAN_SCREENSHOT_DIR not set";
    KVView view(QStringLiteral("demo-token"), std::nullopt);
    view.resize(900, 480);
    view.show();
    save(view, QStringLiteral("kv-no-account"));
}

} // namespace
