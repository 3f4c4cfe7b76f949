#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <utility>
#include <vector>

// Every file the program replaces is written beside its final name and moved over it only when
// every write, the flush and the sync to the disk went through. A full disk, a refused write or a
// crash then leaves the old file as it was, never an empty or a partial one, and the failure
// names the file and the system's reason.
namespace FileSave {

// "<path>" could not be written: <reason>
QString failureText(const QString &path, const QString &reason);

// One file being written beside its final name.
class Beside
{
public:
    explicit Beside(QString path = {});
    ~Beside(); // what was never moved into place is removed
    Beside(const Beside &) = delete;
    Beside &operator=(const Beside &) = delete;

    // Starts over for path, dropping whatever this one held.
    void setPath(const QString &path);
    QString path() const { return m_path; }

    // Creates the file beside path (the folder must exist).
    bool open();
    bool isOpen() const { return m_fd >= 0; }
    // The whole of bytes, or false; after a failure every later call fails too.
    bool write(QByteArrayView bytes);
    // Synced to the disk and closed, not yet moved: for files that go into place together.
    bool finish();
    // Over the final name; after finish(), or it finishes first.
    bool moveIntoPlace();
    // finish() and moveIntoPlace().
    bool commit() { return finish() && moveIntoPlace(); }
    // Removes what was written; the old file stays.
    void discard();

    bool failed() const { return !m_reason.isEmpty(); }
    // The system's text of the first failure.
    QString reason() const { return m_reason; }
    // failureText(path(), reason()).
    QString failure() const;

private:
    bool fail(int error);

    QString m_path;
    QString m_temp;
    int m_fd = -1;
    bool m_finished = false;
    QString m_reason;
};

// bytes into path, beside it first. False with *failure (failureText) set.
bool writeWhole(const QString &path, QByteArrayView bytes, QString *failure = nullptr);

// Files that belong together: each is written beside its name, and all are moved into place only
// when every one of them is whole; otherwise all the old ones stay.
bool writeTogether(const std::vector<std::pair<QString, QByteArray>> &files, QString *failure = nullptr);

// A file someone else wrote under a name of its own beside path (the KMZ archive): synced to the
// disk and moved over path. On failure written is removed and path stays as it was.
bool syncAndMove(const QString &written, const QString &path, QString *failure = nullptr);

// bytes added at the end of path (made when missing) in one piece; a write that fails part way
// is taken back, so the file never ends in a piece of a line.
bool append(const QString &path, QByteArrayView bytes, QString *failure = nullptr);

// Tests stand a full disk in below the file layer: every write through here takes from this
// much room, and once it is used up the writes fail as on a full disk (ENOSPC). Below 0: the
// real disk's room only.
void setRoomForTests(qint64 bytes);
qint64 roomForTests();

} // namespace FileSave
