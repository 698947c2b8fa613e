#pragma once

#include "base/secret_store.h"

#include <QString>

namespace quill {

// The passwords of sync accounts, by server and user name, protected at
// rest by the user's secret store (the same key as the mail password) in a
// file only the user can read.
class SyncPasswords
{
public:
    explicit SyncPasswords(QString file = DefaultFile(),
                           QString keyFile = SecretStore::DefaultKeyFile());

    static QString DefaultFile(); // $XDG_CONFIG_HOME/quillmate/sync-passwords

    // Empty when none is kept, or it cannot be read.
    QString Find(const QString& server, const QString& user) const;
    // The reason when it could not be kept.
    QString Keep(const QString& server, const QString& user, const QString& password);

private:
    QString mFile;
    SecretStore mStore;
};

} // namespace quill
