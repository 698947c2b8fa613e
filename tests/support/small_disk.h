#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace quill {

// A small tmpfs of its own, for tests of a full disk. Mounting needs root;
// where it is not allowed, Mounted() is false and the test skips.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes)
    {
        if (!mDir.isValid())
            return;
        mMounted = QProcess::execute(QStringLiteral("mount"),
                                     {QStringLiteral("-t"), QStringLiteral("tmpfs"),
                                      QStringLiteral("-o"), QStringLiteral("size=%1").arg(bytes),
                                      QStringLiteral("tmpfs"), mDir.path()}) == 0;
    }
    ~SmallDisk()
    {
        if (mMounted)
            QProcess::execute(QStringLiteral("umount"), {mDir.path()});
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mMounted; }
    QString Path(const QString& name) const { return mDir.filePath(name); }

    // Fills the disk up to the last byte.
    void Fill()
    {
        QFile filler(Path(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        for (int size : {512, 64, 1})
            while (filler.write(block.left(size)) == size) {
            }
    }

private:
    QTemporaryDir mDir;
    bool mMounted = false;
};

} // namespace quill
