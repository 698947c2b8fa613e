#pragma once

#include <QString>

namespace quill {

// The database password field holds a salted one-way verifier (Argon2id in
// libsodium's string form); anything else there is the plain password of an
// older file.
namespace Password {

QString MakeVerifier(const QString& password);
bool IsVerifier(const QString& stored);
// Whether `typed` matches what the file stores, verifier or plain text.
bool Check(const QString& stored, const QString& typed);

} // namespace Password

} // namespace quill
