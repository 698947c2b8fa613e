/*
 * Edits one category's name and image on top of the base dialog's run of load, change, validate
 * and save. The constructor builds the controls, calls LoadData to fill them and then connects
 * their change signals. The referenced CategoryDataObject is written once OK has passed Validate,
 * so cancelling leaves it as it was.
 */
#include "category_dialog.h"

#include "presentation/icons.h"
#include "widgets/accessible_text.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quill {

CategoryDialog::CategoryDialog(CategoryDataObject& data, int mode, const QString& dskFolder,
                               QWidget* parent)
    : BaseEditDialog(QStringLiteral("TFrmCategory"), QStringLiteral("Category"), mode, dskFolder,
                     parent),
      mData(data)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    mName = new QLineEdit(this);
    mName->setObjectName(QStringLiteral("eName"));
    mName->setMaxLength(kMaxName);
    mImage = new QComboBox(this);
    mImage->setObjectName(QStringLiteral("eImage"));
    mImage->setIconSize(QSize(16, 16));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Name:"), mName);
    form->addRow(QStringLiteral("Image:"), mImage);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addStretch(1);
    layout->addWidget(ButtonRow());
    setMinimumWidth(340);
    // Needs both controls to exist, since it runs InitControls and, in edit mode, LoadFromData.
    LoadData();
    connect(mName, &QLineEdit::textEdited, this, [this] { Changed(); });
    connect(mImage, &QComboBox::activated, this, [this] { Changed(); });
    // However the dialog was opened (a menu, a key, the picker), typing
    // goes to the name.
    mName->setFocus();
    mName->selectAll();
    DescribeControls(this, {{"eName", nullptr, "What the category is called"},
                            {"eImage", "Image", "The picture shown beside the category"}});
    DescribeCommonControls(this);
}

QString CategoryDialog::GetCaption() const
{
    return Mode() == ModeNew ? QStringLiteral("Create Category") : QStringLiteral("Edit Category");
}

// An image's position in the list equals its image index, which LoadFromData and SaveToData rely
// on; a new category starts with image 0.
void CategoryDialog::InitControls()
{
    mName->clear();
    mImage->clear();
    for (int i = 0; i < Icons::CategoryImageCount(); ++i)
        mImage->addItem(Icons::Category(i), QString(), i);
    mImage->setCurrentIndex(0);
}

void CategoryDialog::LoadFromData()
{
    mName->setText(mData.name);
    // An index outside the list keeps the image 0 that InitControls chose, and saving then stores
    // 0 unless another image is picked.
    if (mData.imageIndex >= 0 && mData.imageIndex < mImage->count())
        mImage->setCurrentIndex(mData.imageIndex);
}

void CategoryDialog::SaveToData()
{
    mData.name = mName->text();
    mData.imageIndex = mImage->currentIndex();
}

bool CategoryDialog::Validate(QString* message, bool interactive)
{
    // An empty name is the one input refused; the focus goes back to the field when the call is
    // interactive.
    if (!mName->text().isEmpty())
        return true;
    *message = QStringLiteral("You must fill 'Name'");
    if (interactive)
        mName->setFocus();
    return false;
}

} // namespace quill
