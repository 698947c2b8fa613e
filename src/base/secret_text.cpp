#include "base/secret_text.h"

#include <cstring>
#include <string.h>

namespace quill {

namespace {

// Only characters on the heap that nobody else holds are written: a
// literal's are read-only and are no secret.
template <typename Data> void Overwrite(Data& data, std::size_t unit)
{
    if (data.d_ptr() && !data.isShared() && data.data() && data.size > 0)
        explicit_bzero(data.data(), static_cast<std::size_t>(data.size) * unit);
}

} // namespace

void WipeText(QString& text)
{
    Overwrite(text.data_ptr(), sizeof(char16_t));
    text.clear();
}

void WipeBytes(QByteArray& bytes)
{
    Overwrite(bytes.data_ptr(), sizeof(char));
    bytes.clear();
}

} // namespace quill
