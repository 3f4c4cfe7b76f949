#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>
#include <utility>
#include <vector>

// Every file the program replaces is written beside its final name and moved over it only when
// every write, the flush and the sync to the disk went through. A full disk, a refused write or a
// crash then leaves the old file as it was, never an empty or a partial one, and the failure
// names the file and the system's reason.
//
// What the user set on a file stays: a symbolic link stays a link (the file it leads to gets the
// new content, and is created when the link dangles), a file the user may not write is refused
// (a read-only one even for root), and the new file keeps the old one's permissions, and its
// owner and group as far as the process may give them. The new content lives in a file without a
// name until it is whole (where the file system allows), so a crash leaves nothing beside the
// user's files; where it must have a name, the name is one the program knows as its own and
// clears away at its next start (clearLeftovers), and it is never longer than the final name.
namespace FileSave {

// The process's umask: what a new file's mode loses.
mode_t creationMask();

// "<path>" could not be written: <reason>
QString failureText(const QString &path, const QString &reason);

// The file a save of path writes: path itself, or the file its symbolic link (or chain of links)
// leads to, which need not exist. Empty with *error set when the chain does not end (ELOOP) or
// cannot be read.
QString targetOf(const QString &path, int *error = nullptr);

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

    // Creates the file beside path's target (the folder must exist). A target the user may not
    // write is refused here, before anything is written.
    bool open();
    bool isOpen() const { return m_fd >= 0; }
    // The whole of bytes, or false; after a failure every later call fails too.
    bool write(QByteArrayView bytes);
    // Given its final permissions and synced to the disk, not yet moved: for files that go into
    // place together.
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
    // How the file in place came to be there, so that a pair can be taken back.
    enum class Swap { None, Exchanged, KeptAside, Created, Replaced };

    bool fail(int error);
    bool giveName();
    bool swapIn();
    void takeBack();
    void dropOld();

    friend bool writeTogether(const std::vector<std::pair<QString, QByteArray>> &, QString *,
                              const std::function<void()> &);

    QString m_path;
    QByteArray m_target;  // native, where the content goes
    QByteArray m_temp;    // native name of the new file while it has one
    QByteArray m_aside;   // a second name of the old file while a pair goes into place
    int m_fd = -1;
    bool m_unnamed = false;
    unsigned m_mode = 0;
    bool m_replacing = false; // the old file's owner and group are given to the new one
    uid_t m_uid = uid_t(-1);
    gid_t m_gid = gid_t(-1);
    bool m_finished = false;
    Swap m_swap = Swap::None;
    QString m_reason;
};

// bytes into path, beside it first. False with *failure (failureText) set.
bool writeWhole(const QString &path, QByteArrayView bytes, QString *failure = nullptr);

// Files that belong together: each is written beside its name, and all are moved into place only
// when every one of them is whole; a move that fails puts the old files of the earlier moves back,
// so all the old ones stay. whole, when set, runs once every file is whole, before the first move.
bool writeTogether(const std::vector<std::pair<QString, QByteArray>> &files, QString *failure = nullptr,
                   const std::function<void()> &whole = {});

// A name for a file someone else writes before syncAndMove puts it over path (the KMZ archive):
// beside path's target, one the program knows as its own, never longer than path's own name.
// Empty with *failure set when path's target may not be replaced.
QString besideName(const QString &path, QString *failure = nullptr);

// Holds a file someone else created under a name from besideName (the KMZ archive) as every save
// holds its own, so that another copy's start (clearLeftovers) passes over it until it is moved
// into place. A file that such a start cleared before it could be held is not held, and the
// writer starts again under a new name.
class Hold
{
public:
    enum class Outcome { Held, Cleared, Failed };

    Hold() = default;
    ~Hold() { release(); }
    Hold(const Hold &) = delete;
    Hold &operator=(const Hold &) = delete;

    // Failed sets *error to the system's reason.
    Outcome take(const QString &written, int *error = nullptr);
    void release();

private:
    int m_fd = -1;
};

// A file someone else wrote under a name of its own beside path's target (the KMZ archive): given
// the final permissions, owner and group, synced to the disk and moved over the target. On failure
// written is removed and path stays as it was.
bool syncAndMove(const QString &written, const QString &path, QString *failure = nullptr);

// bytes added at the end of path (made when missing) in one piece; a write that fails part way
// is taken back, so the file never ends in a piece of a line. Copies of the program take turns;
// only this writer's own bytes are ever cut.
bool append(const QString &path, QByteArrayView bytes, QString *failure = nullptr);

// Whether name is one of the names this writer gives a file before it is whole.
bool isLeftoverName(QByteArrayView name);

// Removes what saves cut short by a crash or a kill left in folders, and in the folders that
// the links there lead to: files under this writer's own names that no running save holds.
// Returns how many it removed.
int clearLeftovers(const QStringList &folders);

// Tests stand a full disk in below the file layer: every write through here takes from this
// much room, and once it is used up the writes fail as on a full disk (ENOSPC). Below 0: the
// real disk's room only.
void setRoomForTests(qint64 bytes);
qint64 roomForTests();

// The moments a save passes where a test may stop it (a kill, another writer).
enum class Moment {
    Finished,     // whole and synced, not yet named or moved
    Named,        // under its temporary name, about to be moved
    AppendLocked, // an append has the file to itself and is about to write
};
using MomentHook = void (*)(Moment, const QString &path);
void setMomentHookForTests(MomentHook hook);
// false: the named temporary file, as on a file system without unnamed ones.
void setUnnamedForTests(bool allowed);

} // namespace FileSave
