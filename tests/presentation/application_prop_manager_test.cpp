#include "base/secret_store.h"
#include "base/settings.h"
#include "presentation/application_prop_manager.h"
#include "support/qt_print.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quill {

namespace {

// Members are built in the order they are declared and destroyed in reverse: props holds a pointer
// to secrets, so secrets must stay above it, and dir must come before everything that takes a path
// from it.
class PropsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = dir.filePath(QStringLiteral("quillmate.dsk"));
        props.SetSettingsFile(settings);
        props.SetDataFolder(dir.filePath(QStringLiteral("Data")));
    }
    // Creates an empty file, because loading the history checks only that a file exists. The
    // parent folder must already be there, otherwise no file appears.
    QString Touch(const char* name)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        return path;
    }
    // Opening with WriteOnly empties the file first, so a second call replaces all earlier keys
    // instead of adding to them.
    void WriteSettings(const QByteArray& text)
    {
        QFile f(settings);
        f.open(QIODevice::WriteOnly);
        f.write(text);
    }

    QTemporaryDir dir;
    QString settings;
    // The QTemporaryDir here is an unnamed temporary, so its folder is removed as soon as this
    // initializer ends. Only the path text lives on, which is why a test that really encrypts
    // builds its own store.
    SecretStore secrets{QTemporaryDir().path() + QStringLiteral("/unused.key")};
    ApplicationPropManager props{&secrets};
};

} // namespace

TEST_F(PropsTest, InitialValuesDifferFromTheDefaultsOfAMissingFile)
{
    EXPECT_FALSE(props.AutoRun());
    EXPECT_EQ(props.AutoSaveMin(), 3);
    EXPECT_EQ(props.SmtpType(), 0);
    EXPECT_EQ(props.RoundEA(), 0);
    // The file does not exist, yet Load still changes values: AutoSaveMin goes from 3 to 2 and
    // AutoRun from false to true.
    props.Load();
    EXPECT_TRUE(props.AutoRun());
    EXPECT_EQ(props.AutoSaveMin(), 2);
    EXPECT_EQ(props.SmtpType(), 1);
    EXPECT_EQ(props.RoundEA(), 1);
    EXPECT_EQ(props.GridRowHeight(), 22);
    EXPECT_TRUE(props.CrossOutDone());
    EXPECT_TRUE(props.LastOpened().isEmpty());
    EXPECT_EQ(props.GetProductTitle(), QStringLiteral("Quillmate"));
}

TEST_F(PropsTest, ReadsGarbageSafelyAndKeepsUnknownSections)
{
    WriteSettings(
        "garbage\r\n[Options]\r\nCrossOutDone=y\r\nAutoSaveMin=ten\r\n[Mine]\r\nKeep=this\r\n");
    // A malformed number differs from a missing key: "ten" gives 0, while an absent AutoSaveMin
    // gives 2.
    props.Load();
    EXPECT_FALSE(props.CrossOutDone()); // only "Y" is true
    EXPECT_EQ(props.AutoSaveMin(), 0);  // malformed number
    // Save writes the value as it was understood, so "y" comes back as "N", while text before the
    // first section and sections it does not know pass through.
    props.Save();
    QFile f(settings);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.startsWith("garbage\r\n"));
    EXPECT_TRUE(text.contains("[Mine]\r\nKeep=this\r\n"));
    EXPECT_TRUE(text.contains("CrossOutDone=N"));
}

TEST_F(PropsTest, NumbersOutsideTheirRangeAreBroughtIntoIt)
{
    WriteSettings("[Options]\r\nAutoSaveMin=35792\r\nGridRowHeight=-4\r\nLookAndFeel=99\r\n"
                  "RoundEA=258\r\n[Options_SMTP]\r\nType=7\r\nPort=70000\r\n");
    props.Load();
    // In milliseconds, 35791 minutes are 2147460000, which fits a signed 32-bit integer with its
    // limit of 2147483647; 35792 minutes are 2147520000 and do not.
    EXPECT_EQ(props.AutoSaveMin(), 35791); // 35792 minutes overflow the timer
    EXPECT_EQ(props.GridRowHeight(), 0);
    EXPECT_EQ(props.LookAndFeel(), 3);
    EXPECT_EQ(props.RoundEA(), 2); // not 258 cut to a byte
    EXPECT_EQ(props.SmtpType(), 2);
    EXPECT_EQ(props.SmtpPort(), 65535);

    // Values inside the range must come through unchanged, so the limits do not disturb ordinary
    // settings.
    WriteSettings("[Options]\r\nAutoSaveMin=45\r\nGridRowHeight=30\r\n");
    props.Load();
    EXPECT_EQ(props.AutoSaveMin(), 45);
    EXPECT_EQ(props.GridRowHeight(), 30);
}

TEST_F(PropsTest, NotificationsGoToTheirGroupOnlyOnChange)
{
    int general = 0, grid = 0, mail = 0, database = 0;
    QObject::connect(&props, &ApplicationPropManager::generalChanged, &props, [&] { ++general; });
    QObject::connect(&props, &ApplicationPropManager::gridChanged, &props, [&] { ++grid; });
    QObject::connect(&props, &ApplicationPropManager::mailChanged, &props, [&] { ++mail; });
    QObject::connect(&props, &ApplicationPropManager::currentDatabaseChanged, &props,
                     [&] { ++database; });
    props.SetAutoSaveMin(3); // unchanged
    props.SetAutoSaveMin(5);
    props.SetLookAndFeel(0);
    props.SetRoundEA(2);
    props.SetCrossOutDone(false);
    props.SetSmtpPort(587);
    props.SetLastOpened(QStringLiteral("/a.qmdb"));
    props.SetLastOpened(QStringLiteral("/a.qmdb"));
    EXPECT_EQ(general, 2);
    EXPECT_EQ(grid, 2);
    EXPECT_EQ(mail, 1);
    EXPECT_EQ(database, 1);
}

TEST_F(PropsTest, RecentFileList)
{
    // Eleven paths go in and the list holds ten, newest first, so /db/0.qmdb falls off the end.
    // None of these files exist: the setter does not check, only loading does.
    for (int i = 0; i < 11; ++i)
        props.SetLastOpened(QStringLiteral("/db/%1.qmdb").arg(i));
    ASSERT_EQ(props.FileHistory().size(), 10);
    EXPECT_EQ(props.FileHistory().first(), QStringLiteral("/db/10.qmdb"));
    EXPECT_EQ(props.FileHistory().last(), QStringLiteral("/db/1.qmdb")); // the oldest went
    // Paths match without regard to case: the old entry is removed and the new spelling goes to
    // the front, so the size stays 10.
    props.SetLastOpened(QStringLiteral("/DB/5.QMDB"));
    EXPECT_EQ(props.FileHistory().size(), 10);
    EXPECT_EQ(props.FileHistory().first(), QStringLiteral("/DB/5.QMDB"));
    EXPECT_FALSE(props.FileHistory().contains(QStringLiteral("/db/5.qmdb")));

    // Stored form: quoting of spaces, commas and quotes; missing files drop at load.
    const QString spaced = Touch("my list.qmdb");
    const QString comma = Touch("a,b.qmdb");
    const QString quote = Touch("say\"hi.qmdb");
    const QString plain = Touch("plain.qmdb");
    const QStringList files{spaced, comma, quote, plain, QStringLiteral("/gone/away.qmdb")};
    const QString text = ApplicationPropManager::FormatFileHistory(files);
    EXPECT_TRUE(text.contains(QLatin1Char('"') + spaced + QLatin1Char('"')));
    // Parsing gives back the missing file too; dropping it is left to Load.
    EXPECT_EQ(ApplicationPropManager::ParseFileHistory(text), files);
    // Outside quotes a space separates entries just as a comma does, which is why paths containing
    // either must be quoted.
    EXPECT_EQ(ApplicationPropManager::ParseFileHistory(QStringLiteral("a b,c")),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    Settings s(settings);
    s.Write(QStringLiteral("DatabaseFile"), QStringLiteral("FileHistory"), text);
    s.Write(QStringLiteral("DatabaseFile"), QStringLiteral("LastOpened"), plain);
    ApplicationPropManager loaded(&secrets);
    loaded.SetSettingsFile(settings);
    loaded.Load();
    // Loading keeps the stored order: plain is the last opened file but stays at the end, whereas
    // SetLastOpened would move it to the front.
    EXPECT_EQ(loaded.FileHistory(), (QStringList{spaced, comma, quote, plain}));
    EXPECT_EQ(loaded.LastOpened(), plain);
}

TEST_F(PropsTest, DemoDatabaseWhenNothingWasOpened)
{
    // The folder must exist before Touch, or the demo file could not be created and Load would
    // find nothing to propose.
    QDir().mkpath(dir.filePath(QStringLiteral("Data")));
    const QString demo = Touch("Data/demo.qmdb");
    props.Load();
    EXPECT_EQ(props.LastOpened(), demo);
    EXPECT_EQ(props.FileHistory(), QStringList{demo});
}

TEST_F(PropsTest, SmtpPasswordIsNeverStoredInClear)
{
    QTemporaryDir keys;
    // This store needs a folder that outlives it, since saving the password makes a key file. Both
    // managers share the store, so the second can read what the first wrote.
    SecretStore store(keys.filePath(QStringLiteral("secret.key")));
    ApplicationPropManager p(&store);
    p.SetSettingsFile(settings);
    WriteSettings("[Options_SMTP]\r\nPassword=old plain\r\n");
    p.Load();
    EXPECT_EQ(p.SmtpPassword(), QStringLiteral("old plain")); // an older file's plain value
    p.Save();
    const QString stored = Settings(settings).Read(QStringLiteral("Options_SMTP"),
                                                   QStringLiteral("Password"), QString());
    EXPECT_TRUE(SecretStore::LooksProtected(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("old plain")));
    ApplicationPropManager again(&store);
    again.SetSettingsFile(settings);
    again.Load();
    EXPECT_EQ(again.SmtpPassword(), QStringLiteral("old plain"));
}

TEST_F(PropsTest, SaveToAFolderThatCannotHoldTheFileRaises)
{
    // Setting the path alone raises nothing; the error comes from Save, which does not create the
    // missing folders.
    props.SetSettingsFile(dir.filePath(QStringLiteral("missing/folder/quillmate.dsk")));
    EXPECT_THROW(props.Save(), SettingsWriteError);
}

} // namespace quill
