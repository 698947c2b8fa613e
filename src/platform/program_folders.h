#pragma once

#include <QString>

namespace quill {

// Where the program keeps its folders: $QUILLMATE_HOME when set (tests), else
// the executable's folder when it is writable (portable use), else
// $XDG_DATA_HOME/quillmate.
class ProgramFolders
{
public:
    static ProgramFolders Resolve(const QString& executablePath);

    const QString& Home() const { return mHome; }
    QString Data() const { return mHome + QStringLiteral("/Data"); }
    QString Dsk() const { return mHome + QStringLiteral("/Dsk"); }
    QString Sound() const { return mHome + QStringLiteral("/Sound"); }
    QString Help() const { return mHome + QStringLiteral("/Help"); }
    // Dsk/<base name>.dsk
    QString SettingsFile() const;
    // A file of the help: from Help/ in the program's home when it is
    // there, else from the files that come with the program (Help/ beside
    // the executable, or share/quillmate/help of an installed program).
    QString HelpFile(const QString& name) const;
    QString TipsFile() const { return HelpFile(QStringLiteral("tips.txt")); }
    // Creates Data and Dsk (and the tips file) when missing; failures are
    // left for the callers that need the folders to report.
    void CreateMissing() const;

private:
    QString mHome;
    QString mBaseName;
    QString mExecutableFolder;
};

} // namespace quill
