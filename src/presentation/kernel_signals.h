#pragma once

#include "presentation/base_ctrl.h"

namespace quill {

// The open database's loads, saves and batches as signals, for the parts of
// a window that follow them.
class KernelSignals final : public BaseCtrl
{
    Q_OBJECT

public:
    using BaseCtrl::BaseCtrl;

    // True while a batch of changes is open: views wait for its end.
    bool InBatch() const { return InBulkUpdate(); }

    void BeforeSave(QIODevice*) override;
    void AfterLoad(QIODevice*, bool) override;
    void EndUpdate() override;

Q_SIGNALS:
    void aboutToSave();
    void loaded();
    void batchEnded();
};

} // namespace quill
