// Feeds arbitrary bytes to the reader of encrypted databases, with a fixed
// key (a password would make every run pay for the key derivation): the
// bytes as a container must be refused or opened, never crash or hang; and
// the bytes sealed with that key must open to themselves.
#include "kernel/encryption.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Encryption::Key::Bytes bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i * 29 + 7);
    const auto key = Encryption::Key::FromBytes(bytes);
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    Encryption::Opener asGiven(input);
    if (asGiven.OpenWith(*key) == Encryption::Outcome::Opened &&
        asGiven.Plain().size() > input.size())
        std::abort();

    const QByteArray sealed = key->Seal(input);
    Encryption::Opener resealed(sealed);
    if (resealed.OpenWith(*key) != Encryption::Outcome::Opened || resealed.Plain() != input)
        std::abort();
    return 0;
}
