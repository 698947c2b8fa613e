#pragma once

#include <QString>
#include <QUuid>
#include <optional>

namespace quill {

// The base of every domain item and manager: an identifier and a name.
class BaseItem
{
public:
    BaseItem();
    explicit BaseItem(const QUuid& id) : mId(id) {}
    virtual ~BaseItem() = default;
    BaseItem(const BaseItem&) = delete;
    BaseItem& operator=(const BaseItem&) = delete;

    // A text that is not a well-formed identifier gives a fresh one instead.
    virtual void SetId(const QString& id);

    QString GetId() const;
    const QUuid& GetUuid() const { return mId; }
    const QString& GetName() const { return mName; }
    virtual void SetName(const QString& name) { mName = name; }

    // The 38-character upper-case text form of an identifier.
    static QString IdText(const QUuid& id);
    static QUuid NewUuid();
    // Parses the text form; a malformed text gives no value.
    static std::optional<QUuid> ParseId(const QString& text);

protected:
    void SetUuid(const QUuid& id) { mId = id; }

private:
    QUuid mId;
    QString mName;
};

class KernelBase;

// The base of every manager: a manager always belongs to a kernel.
class BaseManager : public BaseItem
{
public:
    explicit BaseManager(KernelBase* kernel);
    virtual KernelBase* GetKernel() const { return mKernel; }

private:
    KernelBase* mKernel;
};

} // namespace quill
