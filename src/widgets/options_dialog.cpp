#include "options_dialog.h"

#include "base/settings.h"
#include "platform/mail_transport.h"
#include "presentation/application_prop_manager.h"
#include "presentation/database_commands.h"
#include "presentation/hot_keys.h"
#include "widgets/accessible_text.h"
#include "widgets/sync_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quill {

namespace {

// The object name is more than a label for lookups: the description table at the end of the
// constructor refers to the controls by the same names.
QCheckBox* Box(const QString& caption, const char* name, QWidget* parent)
{
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    return box;
}

// The modifier boxes of a hot-key row, in the order shown, with their flags.
constexpr struct
{
    // The position in this array is also the second index of mHotKeyMods and the index into byBox
    // in CaptureHotKey. A new order here needs the same order there, or a captured Shift would
    // tick another box.
    const char* caption;
    // One bit per modifier: SaveToData joins the flags of the ticked boxes with OR, and
    // LoadFromData tests them with AND.
    int flag;
} kModifierBoxes[] = {{"Ctrl", HotKey::Control},
                      {"Shift", HotKey::Shift},
                      {"Alt", HotKey::Alt},
                      {"Super", HotKey::Super}};

} // namespace

OptionsDialog::OptionsDialog(const Services& services, QWidget* parent)
    : BaseEditDialog(QStringLiteral("TFrmOptions"), QStringLiteral("Options"), ModeEdit,
                     services.dskFolder, parent),
      mServices(services)
{
    mPages = new QTabWidget(this);
    mPages->setObjectName(QStringLiteral("pcOptions"));

    mPages->addTab(BuildGeneralPage(), QStringLiteral("General"));
    mPages->addTab(BuildAppearancePage(), QStringLiteral("Appearance"));
    mPages->addTab(BuildTasksListPage(), QStringLiteral("Tasks List"));
    mPages->addTab(BuildSmtpPage(), QStringLiteral("SMTP"));
    mPages->addTab(BuildHotKeysPage(), QStringLiteral("Global Hotkeys"));
    if (mServices.sync) {
        mSyncPage = new SyncPage(*mServices.sync, mPages);
        mSyncPage->setEnabled(mServices.database && mServices.database->IsOpen());
        mPages->addTab(mSyncPage, QStringLiteral("Sync"));
        connect(mSyncPage, &SyncPage::edited, this, [this] { Changed(); });
    }

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mPages, 1);
    layout->addWidget(ButtonRow());
    OkButton()->setText(QStringLiteral("Ok"));

    ConnectEdits();
    LoadData();
    DescribeOptionControls();
    DescribeCommonControls(this);
}

QWidget* OptionsDialog::BuildGeneralPage()
{
    auto* general = new QWidget(mPages);
    auto* generalLayout = new QVBoxLayout(general);
    mAutoRun =
        Box(QStringLiteral("Automatically load program on session startup"), "cbAutoRun", general);
    mMinimizeOnStartUp = Box(QStringLiteral("Run program minimized"), "cbMinimized", general);
    mMinimizeByEsc =
        Box(QStringLiteral("Minimize by the 'Esc' button"), "cbMinimizeByEsc", general);
    mMinimizeToTray = Box(QStringLiteral("Minimize to tray"), "cbMinimizeToTray", general);
    mProtect = Box(QStringLiteral("Password protection"), "cbPassword", general);
    mChangePassword = new QPushButton(QStringLiteral("Change Password..."), general);
    mChangePassword->setObjectName(QStringLiteral("bChangePassword"));
    auto* protection = new QHBoxLayout;
    protection->addWidget(mProtect);
    protection->addWidget(mChangePassword);
    protection->addStretch(1);
    mAutoSave = new QSpinBox(general);
    mAutoSave->setObjectName(QStringLiteral("seAutoSave"));
    mAutoSave->setAccessibleName(QStringLiteral("Autosave every (minutes)"));
    mAutoSave->setRange(1, 60);
    auto* autoSave = new QHBoxLayout;
    autoSave->addWidget(new QLabel(QStringLiteral("Autosave every  "), general));
    autoSave->addWidget(mAutoSave);
    autoSave->addWidget(new QLabel(QStringLiteral("min "), general));
    autoSave->addStretch(1);
    mBackups = new QSpinBox(general);
    mBackups->setObjectName(QStringLiteral("seBackups"));
    mBackups->setRange(0, 365);
    mBackups->setSpecialValueText(QStringLiteral("no"));
    mBackups->setAccessibleName(QStringLiteral("Daily backups to keep"));
    auto* backups = new QHBoxLayout;
    auto* backupsLabel = new QLabel(QStringLiteral("Keep "), general);
    backupsLabel->setBuddy(mBackups);
    backups->addWidget(backupsLabel);
    backups->addWidget(mBackups);
    backups->addWidget(new QLabel(QStringLiteral(" daily backups of each database"), general));
    backups->addStretch(1);
    for (QWidget* w :
         {static_cast<QWidget*>(mAutoRun), static_cast<QWidget*>(mMinimizeOnStartUp),
          static_cast<QWidget*>(mMinimizeByEsc), static_cast<QWidget*>(mMinimizeToTray)})
        generalLayout->addWidget(w);
    generalLayout->addLayout(protection);
    generalLayout->addLayout(autoSave);
    generalLayout->addLayout(backups);
    generalLayout->addStretch(1);
    return general;
}

QWidget* OptionsDialog::BuildAppearancePage()
{
    auto* appearance = new QWidget(mPages);
    auto* appearanceLayout = new QFormLayout(appearance);
    mLookAndFeel = new QComboBox(appearance);
    mLookAndFeel->setObjectName(QStringLiteral("cbLookAndFeel"));
    mLookAndFeel->addItems({QStringLiteral("Flat"), QStringLiteral("Standard"),
                            QStringLiteral("Ultra Flat"), QStringLiteral("Office2003")});
    mNativeStyle = Box(QStringLiteral("Native Style"), "cbNativeStyle", appearance);
    appearanceLayout->addRow(QStringLiteral("Look and Feel:"), mLookAndFeel);
    appearanceLayout->addRow(mNativeStyle);
    return appearance;
}

QWidget* OptionsDialog::BuildTasksListPage()
{
    auto* list = new QWidget(mPages);
    auto* listLayout = new QFormLayout(list);
    mRowHeight = new QSpinBox(list);
    mRowHeight->setObjectName(QStringLiteral("seRowHeight"));
    mRowHeight->setRange(0, 40);
    mCrossOut = Box(QStringLiteral("Strike out completed tasks"), "cbCrossOut", list);
    mPlainNotes = Box(QStringLiteral("Show note as plain text"), "cbPlainNotes", list);
    mRoundEA = new QComboBox(list);
    mRoundEA->setObjectName(QStringLiteral("cbRoundEA"));
    mRoundEA->addItems(
        {QStringLiteral("Default"), QStringLiteral("In Hours"), QStringLiteral("In Days")});
    listLayout->addRow(QStringLiteral("Grid Row Height (0 - AutoHeight):"), mRowHeight);
    listLayout->addRow(mCrossOut);
    listLayout->addRow(mPlainNotes);
    // "&&" shows one "&", not a mnemonic.
    listLayout->addRow(QStringLiteral("Format Estimated&&Actual Time:"), mRoundEA);
    return list;
}

QWidget* OptionsDialog::BuildSmtpPage()
{
    auto* smtp = new QWidget(mPages);
    auto* smtpLayout = new QFormLayout(smtp);
    mHost = new QLineEdit(smtp);
    mHost->setObjectName(QStringLiteral("eHost"));
    mPort = new QSpinBox(smtp);
    mPort->setObjectName(QStringLiteral("sePort"));
    mPort->setAccessibleName(QStringLiteral("Port"));
    mPort->setRange(0, 99999);
    auto* port = new QHBoxLayout;
    port->addWidget(mPort);
    port->addWidget(new QLabel(QStringLiteral("(Default: 25)"), smtp));
    port->addStretch(1);
    mType = new QComboBox(smtp);
    mType->setObjectName(QStringLiteral("cbAuthentication"));
    mType->addItems(
        {QStringLiteral("None"), QStringLiteral("Login"), QStringLiteral("Login(TLS)")});
    mUser = new QLineEdit(smtp);
    mUser->setObjectName(QStringLiteral("eUser"));
    mPassword = new QLineEdit(smtp);
    mPassword->setObjectName(QStringLiteral("ePassword"));
    mPassword->setEchoMode(QLineEdit::Password);
    mSenderName = new QLineEdit(smtp);
    mSenderName->setObjectName(QStringLiteral("eSenderName"));
    mSenderEMail = new QLineEdit(smtp);
    mSenderEMail->setObjectName(QStringLiteral("eSenderEMail"));
    mTest = new QPushButton(QStringLiteral("Test..."), smtp);
    mTest->setObjectName(QStringLiteral("bTest"));
    mStatus = new QLabel(smtp);
    mStatus->setObjectName(QStringLiteral("lStatus"));
    mStatus->setWordWrap(true);
    mStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* test = new QHBoxLayout;
    test->addWidget(mTest);
    test->addWidget(mStatus, 1);
    smtpLayout->addRow(QStringLiteral("Host:"), mHost);
    smtpLayout->addRow(QStringLiteral("Port:"), port);
    smtpLayout->addRow(QStringLiteral("Authentication:"), mType);
    smtpLayout->addRow(QStringLiteral("User:"), mUser);
    smtpLayout->addRow(QStringLiteral("Password:"), mPassword);
    smtpLayout->addRow(QStringLiteral("Sender Name:"), mSenderName);
    smtpLayout->addRow(QStringLiteral("Sender E-Mail:"), mSenderEMail);
    smtpLayout->addRow(test);
    return smtp;
}

QWidget* OptionsDialog::BuildHotKeysPage()
{
    auto* keys = new QWidget(mPages);
    auto* keysLayout = new QGridLayout(keys);
    const char* const rows[] = {"Restore", "Minimize", "Create new task"};
    for (int row = 0; row < 3; ++row) {
        auto* on = new QCheckBox(QLatin1String(rows[row]), keys);
        on->setObjectName(QStringLiteral("cbHotKey%1").arg(row));
        mHotKeyOn[std::size_t(row)] = on;
        keysLayout->addWidget(on, row, 0);
        for (int m = 0; m < 4; ++m) {
            auto* box = new QCheckBox(QLatin1String(kModifierBoxes[m].caption), keys);
            box->setAccessibleDescription(QStringLiteral("Part of the key combination for \"%1\"")
                                              .arg(QLatin1String(rows[row])));
            mHotKeyMods[std::size_t(row)][std::size_t(m)] = box;
            keysLayout->addWidget(box, row, 1 + m);
            connect(box, &QCheckBox::toggled, this, [this] { Changed(); });
        }
        auto* key = new QComboBox(keys);
        key->setObjectName(QStringLiteral("cbHotKeyKey%1").arg(row));
        key->addItem(QString()); // no key
        for (int k = 1; k < HotKeyCount(); ++k)
            key->addItem(HotKeyName(k));
        mHotKeyKey[std::size_t(row)] = key;
        keysLayout->addWidget(key, row, 5);
        auto* capture = new QKeySequenceEdit(keys);
        capture->setObjectName(QStringLiteral("keHotKey%1").arg(row));
        capture->setToolTip(QStringLiteral("Press the keys to use"));
        capture->setAccessibleName(QStringLiteral("Keys for %1").arg(QLatin1String(rows[row])));
        mHotKeyCapture[std::size_t(row)] = capture;
        keysLayout->addWidget(capture, row, 6);
        connect(capture, &QKeySequenceEdit::keySequenceChanged, this,
                [this, row] { CaptureHotKey(row); });
        auto* state = new QLabel(keys);
        state->setObjectName(QStringLiteral("lHotKeyState%1").arg(row));
        mHotKeyState[std::size_t(row)] = state;
        keysLayout->addWidget(state, row, 7);
        connect(on, &QCheckBox::toggled, this, [this, row] {
            UpdateHotKeyRow(row);
            Changed();
        });
        connect(key, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    }
    if (!mServices.hotKeysUnavailable.isEmpty()) {
        auto* why = new QLabel(mServices.hotKeysUnavailable, keys);
        why->setObjectName(QStringLiteral("lHotKeysUnavailable"));
        why->setWordWrap(true);
        keysLayout->addWidget(why, 3, 0, 1, 8);
    }
    keysLayout->setRowStretch(4, 1);
    keysLayout->setColumnStretch(7, 1);
    return keys;
}

void OptionsDialog::ConnectEdits()
{
    for (QCheckBox* box : {mAutoRun, mMinimizeOnStartUp, mMinimizeByEsc, mMinimizeToTray,
                           mNativeStyle, mCrossOut, mPlainNotes})
        connect(box, &QCheckBox::toggled, this, [this] { Changed(); });
    for (QSpinBox* spin : {mAutoSave, mBackups, mRowHeight, mPort})
        connect(spin, &QSpinBox::valueChanged, this, [this] { Changed(); });
    for (QComboBox* list : {mLookAndFeel, mRoundEA})
        connect(list, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
    for (QLineEdit* edit : {mHost, mUser, mPassword, mSenderName, mSenderEMail})
        connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(mType, &QComboBox::currentIndexChanged, this, [this] {
        // Implicit TLS is on 465: a port left at 25 moves there.
        if (mType->currentIndex() == 2 && mPort->value() == 25)
            mPort->setValue(465);
        UpdateMailControls();
        Changed();
    });
    connect(mProtect, &QCheckBox::clicked, this, [this](bool on) { Protect(on); });
    connect(mChangePassword, &QPushButton::clicked, this, [this] {
        if (!mServices.dialogs)
            return;
        if (const auto password = mServices.dialogs->AskNewPassword()) {
            mNewPassword = *password;
            Changed();
        }
    });
    connect(mTest, &QPushButton::clicked, this, &OptionsDialog::RunTest);
}

void OptionsDialog::DescribeOptionControls()
{
    DescribeControls(
        this,
        {
            {"pcOptions", "Option pages", "The pages of the options"},
            {"cbAutoRun", nullptr, "Starts Quillmate when you log in"},
            {"cbMinimized", nullptr, "Starts Quillmate as a minimized window"},
            {"cbMinimizeByEsc", nullptr, "Esc in the main window minimizes it"},
            {"cbMinimizeToTray", nullptr, "A minimized window hides in the system tray"},
            {"cbPassword", nullptr, "Asks for a password before this database opens"},
            {"bChangePassword", nullptr, "Sets a new password for this database"},
            {"seAutoSave", nullptr, "How often the database is saved on its own; 0 never"},
            {"seBackups", nullptr, "How many days' backups of each database are kept"},
            {"cbLookAndFeel", "Look and Feel", "How the task list is drawn"},
            {"cbNativeStyle", nullptr, "Draws the controls as the desktop draws them"},
            {"seRowHeight", nullptr, "The height of the task list's rows; 0 fits the text"},
            {"cbCrossOut", nullptr, "Draws a line through completed tasks"},
            {"cbPlainNotes", nullptr, "Shows notes without their formatting"},
            {"cbRoundEA", "Format Estimated & Actual Time",
             "Whether durations show in days and hours, hours, or days"},
            {"eHost", nullptr, "The mail server reminders are sent through"},
            {"sePort", nullptr, "The mail server's port, 25 by default"},
            {"cbAuthentication", "Authentication", "How Quillmate logs in to the mail server"},
            {"eUser", nullptr, "The login at the mail server"},
            {"ePassword", nullptr,
             "The password at the mail server, kept in the desktop's "
             "password store"},
            {"eSenderName", nullptr, "The name reminder mail comes from"},
            {"eSenderEMail", nullptr, "The address reminder mail comes from"},
            {"bTest", nullptr, "Sends a test message to the sender's address"},
            {"cbHotKey0", nullptr,
             "A key combination that brings Quillmate forward from "
             "anywhere"},
            {"cbHotKey1", nullptr, "A key combination that minimizes Quillmate from anywhere"},
            {"cbHotKey2", nullptr, "A key combination that opens a new task from anywhere"},
            {"cbHotKeyKey0", "Key", "The key of the combination that restores Quillmate"},
            {"cbHotKeyKey1", "Key", "The key of the combination that minimizes Quillmate"},
            {"cbHotKeyKey2", "Key", "The key of the combination that opens a new task"},
        });
}

// The worker uses this dialog and its mCancel, so it must end before the members are destroyed;
// destroying a joinable std::thread would also end the program. The flag is set first, so that the
// transport can give up early instead of holding the join until the mail is sent.
OptionsDialog::~OptionsDialog()
{
    mCancel = true;
    if (mWorker.joinable())
        mWorker.join();
}

void OptionsDialog::Protect(bool on)
{
    mChangePassword->setEnabled(on);
    Changed();
    const bool hasPassword = mServices.database && mServices.database->HasPassword();
    if (!on || hasPassword || !mNewPassword.text.isEmpty())
        return;
    const auto password = mServices.dialogs ? mServices.dialogs->AskNewPassword()
                                            : std::optional<DatabaseDialogs::NewPassword>();
    if (password) {
        mNewPassword = *password;
    } else {
        mProtect->setChecked(false);
        mChangePassword->setEnabled(false);
    }
}

// Without authentication the login fields are only disabled. Their texts stay and are still saved,
// so switching back to a login brings them back.
void OptionsDialog::UpdateMailControls()
{
    const bool login = mType->currentIndex() != 0;
    mUser->setEnabled(login);
    mPassword->setEnabled(login);
}

// The capture editor is left enabled even when the row is off, because pressing keys in it is one
// way to switch the row on. The disabled boxes keep their values, and SaveToData stores them all
// the same.
void OptionsDialog::UpdateHotKeyRow(int row)
{
    const bool on = mHotKeyOn[std::size_t(row)]->isChecked();
    for (QCheckBox* box : mHotKeyMods[std::size_t(row)])
        box->setEnabled(on);
    mHotKeyKey[std::size_t(row)]->setEnabled(on);
}

// Turns the keys pressed in a row's editor into that row's switch, modifier boxes and key.
// Pressing Ctrl+Shift with a supported key switches the row on, ticks Ctrl and Shift, unticks Alt
// and Super and selects the key. The editor is cleared through the event queue, not at once, since
// this runs inside its own change signal.
void OptionsDialog::CaptureHotKey(int row)
{
    QKeySequenceEdit* capture = mHotKeyCapture[std::size_t(row)];
    const QKeySequence keys = capture->keySequence();
    if (keys.isEmpty())
        return;
    // The editor can record several combinations in a row; a hot key is a single one, so the first
    // counts.
    const QKeyCombination combination = keys[0];
    // The keypad modifier is handed over separately, since Qt reports a digit on the keypad with
    // the same key code as one in the main row.
    const int number =
        HotKeyNumberOf(combination.key(), combination.keyboardModifiers() & Qt::KeypadModifier);
    // 0 stands for a key that cannot be a hot key; the row then stays as it was.
    if (number == 0)
        return;
    const Qt::KeyboardModifiers held = combination.keyboardModifiers();
    // In the order of kModifierBoxes; Qt's Meta is the box shown as "Super".
    const Qt::KeyboardModifier byBox[] = {Qt::ControlModifier, Qt::ShiftModifier, Qt::AltModifier,
                                          Qt::MetaModifier};
    // If the row was off, this sends toggled, and UpdateHotKeyRow enables the boxes filled next.
    mHotKeyOn[std::size_t(row)]->setChecked(true);
    for (int m = 0; m < 4; ++m)
        mHotKeyMods[std::size_t(row)][std::size_t(m)]->setChecked(held & byBox[m]);
    mHotKeyKey[std::size_t(row)]->setCurrentIndex(number);
    // One combination at a time: the editor is ready for the next.
    QMetaObject::invokeMethod(
        capture, [capture] { capture->clear(); }, Qt::QueuedConnection);
}

void OptionsDialog::InitControls()
{
    mStatus->clear();
}

void OptionsDialog::LoadFromData()
{
    const ApplicationPropManager& p = *mServices.props;
    mAutoRun->setChecked(p.AutoRun());
    mMinimizeOnStartUp->setChecked(p.MinimizeOnStartUp());
    mMinimizeByEsc->setChecked(p.MinimizeByEsc());
    mMinimizeToTray->setChecked(p.MinimizeToTray());
    mProtect->setChecked(mServices.database && mServices.database->IsProtected());
    mProtect->setEnabled(mServices.database && mServices.database->IsOpen());
    mChangePassword->setEnabled(mProtect->isChecked());
    mAutoSave->setValue(std::clamp(p.AutoSaveMin(), 1, 60));
    mBackups->setValue(std::clamp(p.BackupCount(), 0, 365));
    mLookAndFeel->setCurrentIndex(std::clamp(p.LookAndFeel(), 0, 3));
    mNativeStyle->setChecked(p.NativeStyle());
    mRowHeight->setValue(std::clamp(p.GridRowHeight(), 0, 40));
    mCrossOut->setChecked(p.CrossOutDone());
    mPlainNotes->setChecked(p.NoteAsPlainText());
    mRoundEA->setCurrentIndex(std::clamp(int(p.RoundEA()), 0, 2));
    mHost->setText(p.SmtpHost());
    mPort->setValue(p.SmtpPort());
    {
        const QSignalBlocker quiet(mType); // the port rule is for the user's choice
        mType->setCurrentIndex(std::clamp(p.SmtpType(), 0, 2));
    }
    mUser->setText(p.SmtpUser());
    mPassword->setText(p.SmtpPassword());
    mSenderName->setText(p.SmtpSenderName());
    mSenderEMail->setText(p.SmtpSenderEMail());
    UpdateMailControls();
    if (mSyncPage)
        mSyncPage->Load();
    const HotKeyList* keys = mServices.hotKeys;
    for (int row = 0; row < 3; ++row) {
        if (keys && keys->Count() > 2) {
            const HotKey& key = keys->At(row);
            mHotKeyOn[std::size_t(row)]->setChecked(key.on);
            for (int m = 0; m < 4; ++m)
                mHotKeyMods[std::size_t(row)][std::size_t(m)]->setChecked(key.modifiers &
                                                                          kModifierBoxes[m].flag);
            mHotKeyKey[std::size_t(row)]->setCurrentIndex(key.keyNumber);
            // The keys are on but another program holds them.
            const bool refused = key.on && key.keyNumber != 0 && !key.registered;
            mHotKeyState[std::size_t(row)]->setText(
                !refused ? QString()
                : mServices.hotKeysUnavailable.isEmpty()
                    ? QStringLiteral("Not registered: another program uses these keys")
                    : QStringLiteral("Not registered"));
        }
        UpdateHotKeyRow(row);
    }
}

void OptionsDialog::SaveToData()
{
    ApplicationPropManager& p = *mServices.props;
    p.SetAutoRun(mAutoRun->isChecked());
    p.SetMinimizeOnStartUp(mMinimizeOnStartUp->isChecked());
    p.SetMinimizeToTray(mMinimizeToTray->isChecked());
    p.SetMinimizeByEsc(mMinimizeByEsc->isChecked());
    p.SetGridRowHeight(mRowHeight->value());
    p.SetAutoSaveMin(mAutoSave->value());
    p.SetBackupCount(mBackups->value());
    p.SetRoundEA(std::uint8_t(mRoundEA->currentIndex()));
    if (mServices.database && mServices.database->IsOpen())
        mServices.database->ApplyPassword(mProtect->isChecked(), mNewPassword);
    p.SetLookAndFeel(mLookAndFeel->currentIndex());
    p.SetNativeStyle(mNativeStyle->isChecked());
    p.SetSmtpHost(mHost->text().trimmed());
    p.SetSmtpUser(mUser->text());
    p.SetSmtpPassword(mPassword->text());
    p.SetSmtpPort(mPort->value());
    p.SetSmtpType(mType->currentIndex());
    p.SetSmtpSenderName(mSenderName->text());
    p.SetSmtpSenderEMail(mSenderEMail->text().trimmed());
    p.SetCrossOutDone(mCrossOut->isChecked());
    p.SetNoteAsPlainText(mPlainNotes->isChecked());
    if (mSyncPage && mSyncPage->isEnabled())
        if (const QString failure = mSyncPage->Save(); !failure.isEmpty())
            QMessageBox::warning(this, QStringLiteral("Sync"), failure);
    if (HotKeyList* keys = mServices.hotKeys; keys && keys->Count() > 2) {
        for (int row = 0; row < 3; ++row) {
            keys->SetKey(row, mHotKeyKey[std::size_t(row)]->currentIndex());
            int modifiers = 0;
            for (int m = 0; m < 4; ++m)
                if (mHotKeyMods[std::size_t(row)][std::size_t(m)]->isChecked())
                    modifiers |= kModifierBoxes[m].flag;
            keys->SetModifiers(row, modifiers);
            // Off and on again, so that the desktop gets the new keys.
            const bool on = mHotKeyOn[std::size_t(row)]->isChecked();
            keys->SetOn(row, on);
            keys->SetOn(row, !on);
            keys->SetOn(row, on);
        }
    }
    try {
        p.Save();
    } catch (const SettingsWriteError& e) {
        // The choices hold for this run; the next start reads what was kept.
        QMessageBox::warning(this, windowTitle(),
                             QStringLiteral("Not every option could be kept: %1")
                                 .arg(QString::fromStdString(e.what())));
    }
    if (mServices.hotKeys && !mServices.hotKeyFile.isEmpty())
        mServices.hotKeys->Save(mServices.hotKeyFile);
}

// Sends a test mail from the sender to itself, using the fields as they are now, saved or not. One
// test runs at a time, and without a transport nothing happens.
void OptionsDialog::RunTest()
{
    if (TestRunning() || !mServices.mail)
        return;
    // A thread that has finished its work still counts as joinable, and assigning a new one over
    // it would end the program. The join returns quickly, because the previous test has already
    // reported its end.
    if (mWorker.joinable())
        mWorker.join();
    // Everything is read from the widgets here, before the thread starts, because Qt widgets may
    // be used only in the GUI thread.
    MailServer server;
    server.host = mHost->text().trimmed();
    server.port = mPort->value();
    server.type = mType->currentIndex();
    server.user = mUser->text();
    server.password = mPassword->text();
    MailMessage message;
    message.senderName = mSenderName->text();
    message.senderAddress = mSenderEMail->text().trimmed();
    // With the sender name "Desk" this gives the form Desk <address>, and without a name the bare
    // address.
    message.recipients =
        message.senderName.isEmpty()
            ? message.senderAddress
            : QStringLiteral("%1 <%2>").arg(message.senderName, message.senderAddress);
    message.subject = QStringLiteral("Subject");
    message.bodyLines = {QStringLiteral("Test Message")};
    mStatus->clear();
    // Stays disabled until the worker posts its last text.
    mTest->setEnabled(false);
    mTestDone = false;
    MailTransport* mail = mServices.mail;
    // The dialog stays responsive; texts come back to this thread.
    const auto post = [this](const QString& text, bool finished) {
        // Called in the worker but run in the dialog's thread. Queued calls keep their order, so
        // the final text is shown last, and those still waiting when the dialog is destroyed are
        // dropped. The text is captured by value because the worker moves on before it is shown.
        QMetaObject::invokeMethod(
            this,
            [this, text, finished] {
                mStatus->setText(text);
                if (finished) {
                    mTestDone = true;
                    mTest->setEnabled(true);
                }
            },
            Qt::QueuedConnection);
    };
    // The server, the message and post are copied into the thread, as RunTest returns while it is
    // still running. The dialog itself is used through its pointer, which the join in the
    // destructor makes possible.
    mWorker = std::thread([mail, server, message, post, this] {
        try {
            // Tested inside the try block, so that a missing host is shown in the same way as an
            // error from the server.
            if (server.host.isEmpty())
                throw MailError(QStringLiteral("No SMTP host is given."));
            // Progress texts are posted as unfinished, so they change the status but leave the
            // button disabled.
            mail->Send(
                server, {message}, [&post](const QString& text) { post(text, false); }, mCancel);
            post(QStringLiteral("OK"), true);
        } catch (const MailError& error) {
            // An exception leaving a thread's function would end the program, so errors become the
            // final text. Posting them as finished also makes the button usable again.
            post(error.Message(), true);
        } catch (const std::exception& error) {
            post(QString::fromStdString(error.what()), true);
        }
    });
}

// Opens the page used last. The index is clamped to the pages there are: with five pages, a stored
// 9 opens the last one, index 4.
void OptionsDialog::RestoreState(const Settings& settings)
{
    mPages->setCurrentIndex(std::clamp(
        settings.Read(QStringLiteral("State"), QStringLiteral("Page"), 0), 0, mPages->count() - 1));
}

// Uses the same section and key as RestoreState; they must stay the same in both. The page is
// stored by its position, so a tab inserted before others shifts what a stored number means.
void OptionsDialog::SaveState(Settings& settings) const
{
    settings.Write(QStringLiteral("State"), QStringLiteral("Page"), mPages->currentIndex());
}

} // namespace quill
