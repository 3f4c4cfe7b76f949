#pragma once

// A child process for the tests that need one: killed with SIGKILL in the middle of a save,
// run as a user without root's rights, or writing beside another copy. It tells the parent
// where it is through a pipe, one byte at a time.
#include "core/filesave.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

class ForkedChild
{
public:
    // body runs in the child with the pipe to the parent; its result is the child's exit code.
    explicit ForkedChild(const std::function<int(int toParent)> &body)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            // Never outlives a parent that failed before its kill.
            ::alarm(300);
            const int code = body(fds[1]);
            ::_exit(code);
        }
        ::close(fds[1]);
        m_fromChild = fds[0];
    }
    ~ForkedChild()
    {
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            wait();
        }
        if (m_fromChild >= 0)
            ::close(m_fromChild);
    }
    ForkedChild(const ForkedChild &) = delete;
    ForkedChild &operator=(const ForkedChild &) = delete;

    bool started() const { return m_pid > 0; }

    // The next byte the child sent; 0 when it ended without.
    char next()
    {
        char c = 0;
        ssize_t n;
        do {
            n = ::read(m_fromChild, &c, 1);
        } while (n < 0 && errno == EINTR);
        return n == 1 ? c : 0;
    }

    // Everything the child sends until it ends.
    QByteArray rest()
    {
        QByteArray all;
        while (const char c = next())
            all += c;
        return all;
    }

    void killNow()
    {
        ::kill(m_pid, SIGKILL);
        wait();
    }

    // The exit code, or 128 + the signal that ended it.
    int wait()
    {
        if (m_reaped)
            return m_status;
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
        m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return m_status;
    }

    // In the child: one byte to the parent.
    static void send(int toParent, char c)
    {
        while (::write(toParent, &c, 1) < 0 && errno == EINTR) {
        }
    }
    static void sendText(int toParent, const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        for (const char c : bytes)
            send(toParent, c);
    }

    // In the child: waits for the kill.
    [[noreturn]] static void stay()
    {
        for (;;)
            ::pause();
    }

    // In the child: the user "nobody" from here on, without root's right to write any file, and
    // a member of the groups given besides its own.
    static bool becomeNobody(const std::vector<gid_t> &groups = {})
    {
        const passwd *nobody = ::getpwnam("nobody");
        return nobody && ::setgroups(groups.size(), groups.empty() ? nullptr : groups.data()) == 0
               && ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0 && ::geteuid() == nobody->pw_uid;
    }

private:
    pid_t m_pid = -1;
    int m_fromChild = -1;
    bool m_reaped = false;
    int m_status = -1;
};

// The user a child becomes with becomeNobody, for the parent to hand it files and folders.
inline bool nobodyIds(uid_t *uid, gid_t *gid)
{
    const passwd *nobody = ::getpwnam("nobody");
    if (!nobody)
        return false;
    *uid = nobody->pw_uid;
    *gid = nobody->pw_gid;
    return true;
}
