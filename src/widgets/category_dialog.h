/*
 * A small form over a CategoryDataObject that supplies the controls, the validation and the
 * captions the base dialog asks for.
 */
#pragma once

#include "presentation/category_edit_controller.h"
#include "widgets/base_edit_dialog.h"

class QComboBox;
class QLineEdit;

namespace quill {

// "Create Category" / "Edit Category": a name and an image.
class CategoryDialog final : public BaseEditDialog
{
    Q_OBJECT

public:
    static constexpr int kMaxName = 100;

    CategoryDialog(CategoryDataObject& data, int mode, const QString& dskFolder,
                   QWidget* parent = nullptr);

protected:
    bool Validate(QString* message, bool interactive) override;
    void InitControls() override;
    void LoadFromData() override;
    void SaveToData() override;
    QString GetCaption() const override;

private:
    // Held by reference, so the caller's object must outlive the dialog; SaveToData writes into
    // it.
    CategoryDataObject& mData;
    QLineEdit* mName;
    QComboBox* mImage;
};

} // namespace quill
