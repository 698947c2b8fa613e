#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

namespace quill {

class Category;
class Kernel;

struct CategoryDataObject
{
    QString name;
    std::int32_t imageIndex = -1;
};

// Creates and edits categories through the category dialog; every
// confirmed change is saved at once.
class CategoryEditController final : public QObject
{
    Q_OBJECT

public:
    // The category dialog as the controller sees it.
    class Dialog
    {
    public:
        virtual ~Dialog() = default;
        // mode 1 new, 0 edit. True when the user confirmed.
        virtual bool Exec(CategoryDataObject& buffer, int mode) = 0;
    };

    explicit CategoryEditController(Kernel& kernel, QObject* parent = nullptr)
        : QObject(parent), mKernel(kernel)
    {
    }
    // Not owned; without one nothing is created or edited.
    void SetDialog(Dialog* dialog) { mDialog = dialog; }

    // The category created under `parent`; none when cancelled.
    Category* NewCategory(Category* parent);
    bool EditCategory(Category* category);

Q_SIGNALS:
    // A confirmed change is in the database, to be saved at once.
    void saveRequested();

private:
    Kernel& mKernel;
    Dialog* mDialog = nullptr;
};

} // namespace quill
