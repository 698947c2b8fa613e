/*
 * Turns the kernel's save, load and batch callbacks into signals that carry no arguments.
 */
#include "kernel_signals.h"

namespace quill {

void KernelSignals::BeforeSave(QIODevice*)
{
    Q_EMIT aboutToSave();
}

void KernelSignals::AfterLoad(QIODevice*, bool)
{
    Q_EMIT loaded();
}

void KernelSignals::EndUpdate()
{
    Q_EMIT batchEnded();
}

} // namespace quill
