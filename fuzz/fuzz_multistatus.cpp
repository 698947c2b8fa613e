// Feeds arbitrary bytes to the reader of a CalDAV server's answers: it must
// give a result or a reason, never crash, hang or grow without bound.
#include "sync/multistatus.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

using namespace quill;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    if (const std::optional<Multistatus> answer = ReadMultistatus(bytes, error)) {
        for (const DavResponse& response : answer->responses)
            (void)response.Find(Dav::kDav, QStringLiteral("getetag"));
    }
    return 0;
}
