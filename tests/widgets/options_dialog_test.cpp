// "Options": its pages, the rules between its controls, and "Ok" applying
// everything, in the window on a real database.
#include "base/settings.h"
#include "kernel/encryption.h"
#include "kernel/kernel.h"
#include "model/category.h"
#include "model/category_manager.h"
#include "model/task.h"
#include "model/task_manager.h"
#include "presentation/application_prop_manager.h"
#include "presentation/hot_keys.h"
#include "support/caldav_test_server.h"
#include "support/smtp_peer.h"
#include "sync/caldav_client.h"
#include "sync/http_transport.h"
#include "sync/sync_engine.h"
#include "sync/sync_state.h"
#include "widgets/dialogs.h"
#include "widgets/options_dialog.h"
#include "widgets/sync_page.h"
#include "widgets/window_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

namespace quill {

namespace {

// Runs "Options" from its menu action in a window on a database without added tasks. The dialog is
// modal and holds up the code that opens it, so whatever a test does inside it is handed to Open()
// and run from a timer. Results are checked after Open() returns, on the properties, the kernel or
// the files.
class OptionsTest : public WindowFixture
{
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        WriteDatabase([](Kernel&) {});
        Start();
    }
    // Opens "Options" and lets `work` use it; it is cancelled unless `work`
    // closed it.
    void Open(const std::function<void(OptionsDialog&)>& work)
    {
        // Stays false if the dialog never came up, which the check at the end then reports.
        bool worked = false;
        // Has to be queued before the action is triggered: trigger() returns when the dialog has
        // closed, and the timer fires inside the dialog's own event loop. Capturing locals by
        // reference works because Open() is still waiting then.
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = qobject_cast<OptionsDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // An ASSERT that fails inside `work` leaves just that lambda; the dialog is still
            // closed below and the test goes on after Open().
            work(*dialog);
            worked = true;
            // Ok() and Cancel() have hidden the dialog by now. One left open would keep trigger()
            // from returning.
            if (dialog->isVisible())
                dialog->reject();
        });
        window->findChild<QAction*>(QStringLiteral("actionOptions"))->trigger();
        EXPECT_TRUE(worked);
    }
    // Cancels the next new-password dialog that opens.
    void CancelNextPasswordDialog()
    {
        // Call this before the click that opens the dialog, since that click does not return until
        // the dialog is closed. If another widget is on top when the 50 ms are over, nothing is
        // cancelled.
        QTimer::singleShot(50, [] {
            if (auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget()))
                dialog->reject();
        });
    }
};

} // namespace

// Captions read as written: an "&" between two words is shown, not turned
// into an underlined key.
TEST_F(OptionsTest, CaptionsShowTheirAmpersands)
{
    Open([](OptionsDialog& d) {
        auto* format = d.findChild<QWidget*>(QStringLiteral("cbRoundEA"));
        ASSERT_NE(format, nullptr);
        // The caption is reached through the form layout that pairs it with its field.
        auto* form = qobject_cast<QFormLayout*>(format->parentWidget()->layout());
        ASSERT_NE(form, nullptr);
        auto* label = qobject_cast<QLabel*>(form->labelForField(format));
        ASSERT_NE(label, nullptr);
        // In a label "&&" is drawn as one "&", while a single one would underline the next letter:
        // "Estimated&Actual" would give Alt+A. The text therefore has to hold the doubled form.
        EXPECT_TRUE(QKeySequence::mnemonic(label->text()).isEmpty()) << label->text().toStdString();
        EXPECT_TRUE(label->text().contains(QStringLiteral("Estimated&&Actual")));
    });
}

TEST_F(OptionsTest, TheTlsLoginMovesAPortLeftAt25To465)
{
    Open([](OptionsDialog& d) {
        EXPECT_EQ(d.Pages()->count(), 6);
        EXPECT_EQ(d.Pages()->tabText(4), QStringLiteral("Global Hotkeys"));
        EXPECT_EQ(d.Pages()->tabText(5), QStringLiteral("Sync"));
        auto* user = d.findChild<QLineEdit*>(QStringLiteral("eUser"));
        // Index 0 needs no login, so the user field is off.
        d.Authentication()->setCurrentIndex(0);
        EXPECT_FALSE(user->isEnabled());
        // Set by hand so that the move from 25 to 465 does not depend on the port the dialog
        // starts with.
        d.Port()->setValue(25);
        d.Authentication()->setCurrentIndex(2); // "Login(TLS)"
        EXPECT_EQ(d.Port()->value(), 465);
        EXPECT_TRUE(user->isEnabled());
        // Steps away from index 2 first, because choosing the current index again emits no change
        // and the port rule would not run.
        d.Authentication()->setCurrentIndex(1);
        d.Port()->setValue(587);
        d.Authentication()->setCurrentIndex(2);
        EXPECT_EQ(d.Port()->value(), 587) << "another port stays";
        // Pictures of the pages are saved only when the variable names a directory; otherwise the
        // test goes straight to Cancel().
        if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty()) {
            for (int page = 0; page < d.Pages()->count(); ++page) {
                d.Pages()->setCurrentIndex(page);
                QTest::qWait(300);
                // Makes a file name of the tab text: "Global Hotkeys" becomes "global-hotkeys" and
                // the picture options-global-hotkeys.png.
                const QString name = d.Pages()->tabText(page).toLower().replace(
                    QRegularExpression(QStringLiteral("[^a-z]+")), QStringLiteral("-"));
                EXPECT_TRUE(d.grab().save(
                    QStringLiteral("%1/options-%2.png").arg(QString::fromLocal8Bit(shots), name)));
            }
        }
        d.Cancel();
    });
}

TEST_F(OptionsTest, OkAppliesEverythingAndCancelNothing)
{
    Open([](OptionsDialog& d) {
        d.findChild<QCheckBox*>(QStringLiteral("cbMinimizeByEsc"))->setChecked(true);
        d.findChild<QLineEdit*>(QStringLiteral("eHost"))
            ->setText(QStringLiteral("mail.example.org"));
        d.Cancel();
    });
    // Both values were changed in the dialog before Cancel(), so finding them untouched shows that
    // nothing is applied early.
    EXPECT_FALSE(dm->Props().MinimizeByEsc());
    EXPECT_TRUE(dm->Props().SmtpHost().isEmpty());

    Open([](OptionsDialog& d) {
        d.findChild<QCheckBox*>(QStringLiteral("cbMinimizeByEsc"))->setChecked(true);
        auto* host = d.findChild<QLineEdit*>(QStringLiteral("eHost"));
        host->setText(QStringLiteral("mail.example.org"));
        // setText() does not emit textEdited, which Qt keeps for typing, so the signal is sent by
        // hand to make this count as an edit by the user.
        Q_EMIT host->textEdited(host->text());
        d.findChild<QSpinBox*>(QStringLiteral("seRowHeight"))->setValue(30);
        d.findChild<QComboBox*>(QStringLiteral("cbRoundEA"))->setCurrentIndex(1);
        d.HotKeyRow(0)->setChecked(false); // "Restore" off
        EXPECT_FALSE(d.HotKeyKey(0)->isEnabled()) << "an unticked row's controls are off";
        // The position in the list is also the key number stored, as the check on row 2 below
        // shows; the last entry is HotKeyCount() - 1.
        d.HotKeyKey(2)->setCurrentIndex(HotKeyCount() - 1); // "Apps"
        // Left on page 3 so that the reopened dialog further down can prove the page was
        // remembered.
        d.Pages()->setCurrentIndex(3);
        d.Ok();
    });
    EXPECT_TRUE(dm->Props().MinimizeByEsc());
    EXPECT_EQ(dm->Props().SmtpHost(), QStringLiteral("mail.example.org"));
    EXPECT_EQ(dm->Props().GridRowHeight(), 30);
    EXPECT_EQ(dm->Props().RoundEA(), 1);
    EXPECT_FALSE(window->HotKeys().At(0).on);
    EXPECT_EQ(window->HotKeys().At(2).keyNumber, HotKeyCount() - 1);
    // A new Settings object reads the file again, so this proves the host was written and not just
    // held in memory.
    EXPECT_EQ(Settings(dm->Props().SettingsFile())
                  .Read(QStringLiteral("Options_SMTP"), QStringLiteral("Host"), QString()),
              QStringLiteral("mail.example.org"));
    QFile keys(window->HotKeyFile());
    ASSERT_TRUE(keys.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(keys.readAll()).contains(QStringLiteral("_Apps]")));

    // The page last shown opens again.
    Open([](OptionsDialog& d) {
        d.show();
        QApplication::processEvents();
        EXPECT_EQ(d.Pages()->currentIndex(), 3);
        d.Cancel();
    });
}

TEST_F(OptionsTest, PasswordProtectionNeedsAPasswordAndCancelLeavesItOff)
{
    Open([this](OptionsDialog& d) {
        // Queued first, for the click below opens the password dialog and waits for it.
        CancelNextPasswordDialog();
        // Cancelling the password dialog has to take the tick back as well, not merely leave the
        // password unset.
        d.PasswordProtection()->click();
        EXPECT_FALSE(d.PasswordProtection()->isChecked()) << "no password, no protection";
        d.Cancel();
    });
    EXPECT_FALSE(dm->GetKernel().PasswordFlag());
}

TEST_F(OptionsTest, ANewPasswordCanEncryptTheDatabaseAndSwitchingOffWritesItPlain)
{
    const Encryption::Limits saved = Encryption::LimitsForNewKeys();
    // The limits belong to the whole process, not to this test. The guard puts them back even when
    // an ASSERT returns early, so later tests don't inherit the small ones.
    const auto restore = qScopeGuard([&] { Encryption::SetLimitsForNewKeys(saved); });
    // The smallest limits keep the deriving of a key from the password short.
    Encryption::SetLimitsForNewKeys(Encryption::SmallestLimits());
    const QString password = QStringLiteral("Mixed Case Words, longer than 15");
    // Tells whether the password dialog appeared at all; without it a silent change of the box
    // could pass.
    bool asked = false;
    Open([&](OptionsDialog& d) {
        // Fills in the password dialog from within its own event loop, while the click below is
        // waiting for it.
        QTimer::singleShot(50, [&] {
            auto* dialog = qobject_cast<PasswordDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            asked = true;
            dialog->EncryptBox()->setChecked(true);
            // Any case and more than 15 characters, once encryption is chosen.
            QTest::keyClicks(dialog->FirstEdit(), password);
            QTest::keyClicks(dialog->SecondEdit(), password);
            dialog->accept();
        });
        d.PasswordProtection()->click();
        EXPECT_TRUE(d.PasswordProtection()->isChecked());
        d.Ok();
    });
    EXPECT_TRUE(asked);
    Kernel& kernel = dm->GetKernel();
    EXPECT_TRUE(kernel.IsEncrypted());
    // Encryption and the plain password flag are two separate states: an encrypted database leaves
    // the flag off, though the box in "Options" is ticked.
    EXPECT_FALSE(kernel.PasswordFlag());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Looks at the raw bytes on disk, so the kernel's own answer is not taken for granted.
    EXPECT_TRUE(Encryption::IsEncrypted(file.readAll()));
    // Closed so that the second open() starts at the beginning and reads what the next Ok wrote.
    file.close();

    Open([](OptionsDialog& d) {
        EXPECT_TRUE(d.PasswordProtection()->isChecked())
            << "an encrypted database shows as protected";
        // Unticks the box. No password dialog is prepared here, as switching off is expected to go
        // through without one.
        d.PasswordProtection()->click();
        d.Ok();
    });
    EXPECT_FALSE(kernel.IsEncrypted());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(Encryption::IsEncrypted(file.readAll()));
}

TEST_F(OptionsTest, TheMailTestReportsInTheStatusAreaWithoutFreezing)
{
    Open([](OptionsDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("eHost"))->clear();
        d.RunTest();
        // qWaitFor() keeps the event loop turning, which lets the test of the mail settings finish
        // while the dialog stays responsive.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.TestRunning(); }, 10000));
        // The running flag may fall before the result reaches the label, so queued events get a
        // little more time.
        QTest::qWait(50);
        EXPECT_EQ(d.TestStatus()->text(), QStringLiteral("No SMTP host is given."));

        // Nobody listens on this port: the client's own message.
        d.findChild<QLineEdit*>(QStringLiteral("eHost"))->setText(QStringLiteral("127.0.0.1"));
        d.Authentication()->setCurrentIndex(0);
        d.Port()->setValue(1);
        d.findChild<QLineEdit*>(QStringLiteral("eSenderEMail"))
            ->setText(QStringLiteral("me@example.org"));
        d.RunTest();
        // Checked before the event loop runs again, while the test has just begun.
        EXPECT_FALSE(d.TestButton()->isEnabled()) << "one test at a time";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !d.TestRunning(); }, 30000));
        QTest::qWait(50);
        EXPECT_FALSE(d.TestStatus()->text().isEmpty());
        // The wording comes from the mail client and the system, so the check is just that some
        // message other than success is shown.
        EXPECT_NE(d.TestStatus()->text(), QStringLiteral("OK"));
        EXPECT_TRUE(d.TestButton()->isEnabled());
        d.Cancel();
    });
}

TEST_F(OptionsTest, ARowWhoseKeysTheDesktopRefusedSaysSo)
{
    // Offscreen there is no X11 display: every registration is refused,
    // and the page says why.
    Open([](OptionsDialog& d) {
        // The tick is what the user wants and the label what the desktop granted, so a refused row
        // stays ticked.
        ASSERT_TRUE(d.HotKeyRow(0)->isChecked());
        EXPECT_EQ(d.HotKeyState(0)->text(), QStringLiteral("Not registered"));
        auto* why = d.findChild<QLabel*>(QStringLiteral("lHotKeysUnavailable"));
        ASSERT_NE(why, nullptr);
        EXPECT_FALSE(why->text().isEmpty());
        d.Cancel();
    });
}

TEST_F(OptionsTest, PressedKeysFillTheirRow)
{
    Open([](OptionsDialog& d) {
        // Unticked first, so that the tick found below can only come from the captured keys.
        d.HotKeyRow(1)->setChecked(false);
        // Stands in for pressing Ctrl+Shift+F5 in the capture field; the dialog splits it into the
        // key "F5" and the two modifiers.
        d.HotKeyCapture(1)->setKeySequence(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5));
        EXPECT_TRUE(d.HotKeyRow(1)->isChecked());
        EXPECT_EQ(d.HotKeyKey(1)->currentText(), QStringLiteral("F5"));
        d.Ok();
    });
    const HotKey& minimize = window->HotKeys().At(1);
    EXPECT_TRUE(minimize.on);
    EXPECT_EQ(minimize.keyNumber, 80);
    EXPECT_EQ(minimize.modifiers, HotKey::Control | HotKey::Shift);
}

} // namespace quill

namespace quill {

// The "Sync" page on a server whose certificate no authority this computer
// trusts: the fingerprint is shown before anything is sent, the lists are
// found once it is accepted, Ok keeps the account, and File > Sync Now
// brings the server's tasks into the window and the file.
TEST_F(OptionsTest, TheSyncPageSetsUpAnAccountAndSyncNowBringsTheTasks)
{
    // Missing() names what the server needs and this computer lacks; the test is then skipped, not
    // failed.
    if (const QString missing = RadicaleServer::Missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const TestCa ca;
    ASSERT_TRUE(ca.ok);
    // Held by pointer because the server is later stopped and replaced. `server` is a reference to
    // this first one and ends with it.
    auto started = std::make_unique<RadicaleServer>(ca.Path("server.pem"), ca.Path("server.key"));
    RadicaleServer& server = *started;
    ASSERT_TRUE(server.Started());
    ServerAccess ann;
    ann.user = QStringLiteral("ann");
    ann.password = QStringLiteral("secret");
    // This helper connection is given the authority's certificate and so needs no question. The
    // dialog is not given it, which is why it has to ask about the fingerprint.
    ann.caFile = ca.Path("ca.pem");
    QString list;
    {
        CurlHttpTransport transport(ann);
        CalDavClient client(transport);
        list = client.MakeTaskList(client.CalendarHome(server.Url()), QStringLiteral("Groceries"));
        // A phone put a task there.
        Kernel phone;
        // The phone is a second kernel kept in memory, apart from the window's database file.
        phone.SetStream(std::make_unique<MemoryDatabase>());
        Task* task = phone.Tasks()->CreateTask();
        task->SetName(QStringLiteral("Buy oat milk"));
        task->SetCategory(phone.Categories()->GetRoot()->Children(0));
        SyncState state;
        state.list = list;
        // The list is new and the phone has one task, so this run uploads it and leaves exactly
        // one resource on the server.
        SyncEngine(phone, client, state).Run({});
    }

    QStringList questions;
    Open([&](OptionsDialog& d) {
        SyncPage* page = d.Sync();
        ASSERT_NE(page, nullptr);
        d.Pages()->setCurrentWidget(page);
        page->Server()->setText(server.Url());
        page->User()->setText(QStringLiteral("ann"));
        page->Password()->setText(QStringLiteral("secret"));
        Q_EMIT page->Password()->textEdited(page->Password()->text());
        // Takes the place of the question box: it records the text and returns true, which accepts
        // the certificate.
        page->ask = [&](const QString& question) {
            questions << question;
            return true;
        };
        page->FindButton()->click();
        EXPECT_FALSE(page->FindButton()->isEnabled()) << "one look at a time";
        // The lookup needs the event loop, so the wait keeps it turning. On a timeout the page's
        // status text goes into the failure message.
        ASSERT_TRUE(QTest::qWaitFor([&] { return page->Lists()->count() > 0; }, 20000))
            << page->Status()->text().toStdString();
        EXPECT_EQ(page->Lists()->currentText(), QStringLiteral("Groceries"));
        EXPECT_EQ(page->Status()->text(), QStringLiteral("1 task list found."));
        page->AfterOpen()->setChecked(true);
        page->Interval()->setValue(30);
        if (const QByteArray shots = qgetenv("QUILLMATE_SCREENSHOT_DIR"); !shots.isEmpty()) {
            d.show();
            QTest::qWait(300);
            d.grab().save(
                QStringLiteral("%1/options-sync-found.png").arg(QString::fromLocal8Bit(shots)));
        }
        d.Ok();
    });
    ASSERT_EQ(questions.size(), 1);
    // Matches 31 pairs of hex digits with a colon and one without: 32 bytes, or 95 characters.
    // Without a match captured(0) is empty, which the next check catches.
    const QString fingerprint = QRegularExpression(QStringLiteral("([0-9A-F]{2}:){31}[0-9A-F]{2}"))
                                    .match(questions[0])
                                    .captured(0);
    ASSERT_FALSE(fingerprint.isEmpty()) << questions[0].toStdString();
    const SyncController::Account& account = dm->Sync().GetAccount();
    EXPECT_EQ(account.list, list);
    EXPECT_EQ(account.fingerprint, fingerprint);
    EXPECT_TRUE(account.afterOpen);
    EXPECT_EQ(account.interval, 30);
    // The password is looked up by address and user, and is not read from the account.
    EXPECT_EQ(dm->Sync().KeptPassword(server.Url(), QStringLiteral("ann")),
              QStringLiteral("secret"));

    QAction* syncNow = window->findChild<QAction*>(QStringLiteral("actionSyncNow"));
    ASSERT_NE(syncNow, nullptr);
    EXPECT_EQ(syncNow->shortcut(), QKeySequence(Qt::Key_F9));
    // The account is only just set up, so the commands are refreshed first; triggering a disabled
    // action would do nothing.
    window->UpdateCommands();
    ASSERT_TRUE(syncNow->isEnabled());
    // Connected before the trigger so that the end of the sync can't be missed.
    QSignalSpy finished(&dm->Sync(), &SyncController::finished);
    syncNow->trigger();
    ASSERT_TRUE(finished.wait(20000));
    dm->Sync().WaitUntilIdle();
    auto* status = window->findChild<QLabel*>(QStringLiteral("syncStatus"));
    ASSERT_NE(status, nullptr);
    // The one received is the phone's task; the window had none of its own to send.
    EXPECT_EQ(status->text(), QStringLiteral("Sync: 1 received, 0 sent, 0 conflicts"));
    ASSERT_EQ(dm->GetKernel().Tasks()->Count(), 1);
    EXPECT_EQ(dm->GetKernel().Tasks()->Items(0)->GetName(), QStringLiteral("Buy oat milk"));

    // Started again: the sync after opening keeps the file and the server
    // as they are, and the page shows the account.
    Start();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Zeros throughout mean the stored sync state was recognised. Had it been lost, the
            // task could have come in or gone out again.
            return dm->Sync().Status() == QStringLiteral("Sync: 0 received, 0 sent, 0 conflicts");
        },
        20000))
        << dm->Sync().Status().toStdString();
    dm->Sync().WaitUntilIdle();
    EXPECT_EQ(dm->GetKernel().Tasks()->Count(), 1);
    // Still one file on the server, so the restart did not upload a second copy of the task.
    EXPECT_EQ(server.ResourceFiles().size(), 1);
    // Ok after a change on another page keeps the account as it is.
    const QString state = SyncState::PathFor(path);
    const QDateTime written = QFileInfo(state).lastModified();
    // Puts some time between the two moments, so that a rewrite by Ok would show up as a later
    // timestamp.
    QTest::qWait(20);
    Open([&](OptionsDialog& d) {
        EXPECT_EQ(d.Sync()->Lists()->currentData().toString(), list);
        EXPECT_TRUE(d.Sync()->Status()->text().contains(fingerprint));
        auto* esc = d.findChild<QCheckBox*>(QStringLiteral("cbMinimizeByEsc"));
        // Flipped, whatever it was, so that Ok has a real change to apply on another page.
        esc->setChecked(!esc->isChecked());
        d.Ok();
    });
    dm->Sync().WaitUntilIdle();
    EXPECT_EQ(QFileInfo(state).lastModified(), written);
    EXPECT_EQ(dm->Sync().GetAccount().list, list);

    // The same address with another certificate: looking for the lists
    // shows both fingerprints, and declining keeps the one accepted.
    const TestCa other;
    ASSERT_TRUE(other.ok);
    const int port = server.Port();
    // Copied along with the port while the first server still exists, since `server` can't be used
    // after the reset below.
    const QString url = server.Url();
    // The old server has to stop first, because the new one listens on the same port.
    started.reset();
    started = std::make_unique<RadicaleServer>(other.Path("server.pem"), other.Path("server.key"),
                                               QStringList(), port);
    ASSERT_TRUE(started->Started());
    questions.clear();
    Open([&](OptionsDialog& d) {
        SyncPage* page = d.Sync();
        // Declines this time, so the new certificate must not replace the accepted one.
        page->ask = [&](const QString& question) {
            questions << question;
            return false;
        };
        page->FindButton()->click();
        // Waits for both, as the question comes up while the lookup is still under way and the
        // status is final only after it ends.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !page->LookingUp() && !questions.isEmpty(); }, 20000));
        QTest::qWait(50);
        EXPECT_TRUE(page->Status()->text().contains(QLatin1String("not the one accepted")))
            << page->Status()->text().toStdString();
        d.Cancel();
    });
    ASSERT_EQ(questions.size(), 1);
    EXPECT_TRUE(questions[0].contains(fingerprint)) << "the accepted one";
    EXPECT_TRUE(questions[0].contains(QLatin1String("Shown now")));
    // Declining and then cancelling leaves the stored fingerprint as it was.
    EXPECT_EQ(dm->Sync().GetAccount().fingerprint, fingerprint);
    // The address is unchanged, so the question was raised by the certificate and not by a new
    // server address.
    EXPECT_EQ(started->Url(), url);
}

} // namespace quill
