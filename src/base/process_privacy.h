#pragma once

namespace quill {

// From the first secret on (a database password or key, the mail password),
// the process is not dumpable: no core file, and other processes of the
// same user cannot read its memory through /proc or ptrace. It stays so
// until the program ends; a later secret would need it again anyway. Cheap:
// called wherever a secret comes in.
void KeepSecretsOutOfCoreDumps();

} // namespace quill
