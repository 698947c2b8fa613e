#pragma once

#include <QDialog>

class QPushButton;

namespace quill {

class Settings;

// The base of the editor dialogs: a mode (new or edit), a modified flag that
// enables OK, Enter for OK and Escape for Cancel, validation before the
// buffer is written, and the placement in "Dsk/<form>.dsk".
class BaseEditDialog : public QDialog
{
    Q_OBJECT

public:
    enum Mode
    {
        ModeEdit = 0,
        ModeNew = 1
    };

    // `formName` names the placement file (the stored names stay as they
    // are, so that placement files of earlier versions keep working).
    BaseEditDialog(const QString& formName, const QString& ownCaption, int mode,
                   const QString& dskFolder, QWidget* parent = nullptr);
    ~BaseEditDialog() override;

    int Mode() const { return mMode; }
    bool Modified() const { return mModified; }
    void SetModified(bool flag);
    bool Accepted() const { return mAccepted; }
    QPushButton* OkButton() const { return mOk; }
    QPushButton* CancelButton() const { return mCancel; }
    QString PlacementFile() const;

    // Validates, writes the buffer and closes; an information box otherwise.
    virtual void Ok();
    void Cancel();

protected:
    // Subclasses call this once their controls exist: fills them (from the
    // buffer in edit mode), sets the caption and clears the modified flag.
    void LoadData();

    virtual bool Validate(QString* message, bool interactive);
    virtual void InitControls() {}
    virtual void LoadFromData() {}
    virtual void SaveToData() {}
    virtual QString GetCaption() const;
    virtual bool CanOkByEnter() const { return true; }
    virtual bool CanCancelByEsc() const { return true; }
    // Values a form remembers between runs, beside its placement.
    virtual void RestoreState(const Settings&) {}
    virtual void SaveState(Settings&) const {}

    // A standard button row with OK and Cancel, for the subclass's layout.
    QWidget* ButtonRow();
    // For changes of the controls: marks the dialog modified.
    void Changed() { SetModified(true); }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    QString mFormName;
    QString mOwnCaption;
    QString mDskFolder;
    int mMode;
    bool mModified = false;
    bool mAccepted = false;
    bool mPlaced = false;
    QPushButton* mOk;
    QPushButton* mCancel;
};

} // namespace quill
