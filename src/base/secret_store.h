#pragma once

#include <QByteArray>
#include <QString>

namespace quill {

// Protects short secrets (the SMTP password) at rest with a key that belongs
// to the current user: libsodium's secretbox, the key in a file only the user
// can read. A text that does not decrypt is taken as plain text, so values
// written by older versions still work.
class SecretStore
{
public:
    // The key file; created with mode 0600 on first use.
    explicit SecretStore(const QString& keyFile = DefaultKeyFile());

    static QString DefaultKeyFile(); // $XDG_CONFIG_HOME/quillmate/secret.key

    // Empty stays empty. Throws std::runtime_error when no key can be had.
    QString Protect(const QString& plain) const;
    QString Unprotect(const QString& stored) const;
    static bool LooksProtected(const QString& stored);

private:
    QByteArray Key(bool create) const;

    QString mKeyFile;
};

} // namespace quill
