// Reads and writes property lists of many items and of deep nesting, doubling the size each
// time, so that a growth faster than the size shows in the figures; then reads files that
// repeat every key (a later key replaces the earlier entry) and empties large levels entry by
// entry, at ten times the size each time.
//
//     bench_plist [items]
#include "benchsupport.h"
#include "plist/plist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

namespace {

const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
const QByteArray kTail = "</dict>\n</plist>\n";

void measure(const char *what, const QString &path, const QByteArray &text)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
            return;
    }
    QElapsedTimer timer;
    timer.start();
    plist doc(path);
    const qint64 readMs = timer.restart();
    doc.Save();
    const qint64 writeMs = timer.restart();
    doc.root->Copy(QStringLiteral("k"), doc.root->child(QStringLiteral("copy")));
    const qint64 copyMs = timer.elapsed();
    std::printf("%-26s %9lld bytes  read %6lld ms  write %6lld ms  copy %6lld ms%s\n", what, qint64(text.size()),
                readMs, writeMs, copyMs, doc.damaged ? "  (refused)" : "");
}

// A file of n empty dicts under the keys c0 ... cn-1, followed by the same keys as strings.
QByteArray repeatedKeys(int n)
{
    QByteArray body;
    for (int i = 0; i < n; ++i)
        body += "<key>c" + QByteArray::number(i) + "</key>\n<dict/>\n";
    for (int i = 0; i < n; ++i)
        body += "<key>c" + QByteArray::number(i) + "</key>\n<string>v" + QByteArray::number(i) + "</string>\n";
    return kHead + body + kTail;
}

// Empties a level filled with n entries by fill, one remove at a time, and prints the time.
void measureRemoval(const char *what, int n, bool array, const std::function<void(plistDict &, int)> &fill,
                    const std::function<void(plistDict &, int)> &removeOne)
{
    QTemporaryDir dir;
    plist doc(dir.filePath(QStringLiteral("remove.plist")));
    const QString key = QStringLiteral("k");
    if (array)
        doc.root->AddArray(key);
    plistDict *level = array ? doc.root->level(key) : doc.root->child(key);
    if (!level)
        return;
    fill(*level, n);
    const int before = level->count();
    QElapsedTimer timer;
    timer.start();
    for (int left = before; left > 0; --left)
        removeOne(*level, left);
    const qint64 ms = timer.elapsed();
    std::printf("%-44s %8d items  %7lld ms%s\n", what, before, ms, level->count() == 0 ? "" : "  (not emptied)");
}

void arrayOfStrings(plistDict &level, int n)
{
    for (int i = 0; i < n; ++i)
        level.AppendString(QString::number(i));
}

void arrayOfDicts(plistDict &level, int n)
{
    for (int i = 0; i < n; ++i)
        level.AppendDict();
}

void dictOfKeys(plistDict &level, int n)
{
    for (int i = 0; i < n; ++i) {
        if (i % 2)
            level.AddChild(QStringLiteral("c") + QString::number(i));
        else
            level.SetString(QStringLiteral("c") + QString::number(i), QStringLiteral("v"));
    }
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    useBenchHome(home);
    QCoreApplication app(argc, argv);
    const int items = argc > 1 ? std::atoi(argv[1]) : 40000;
    const QString path = home.filePath(QStringLiteral("bench.plist"));
    for (int n = items; n <= items * 4; n *= 2) {
        QByteArray body = "<key>k</key>\n<array>\n";
        for (int i = 0; i < n; ++i)
            body += "<dict/>\n";
        body += "</array>\n";
        measure(qPrintable(QStringLiteral("array of %1 <dict/>").arg(n)), path, kHead + body + kTail);
    }
    for (int depth : {plistDict::kMaxDepth, 16000}) {
        QByteArray body = "<key>k</key>\n";
        for (int i = 0; i < depth; ++i)
            body += "<array>\n";
        for (int i = 0; i < depth; ++i)
            body += "</array>\n";
        measure(qPrintable(QStringLiteral("%1 nested arrays").arg(depth)), path, kHead + body + kTail);
    }
    for (int n : {10000, 100000, 1000000})
        measure(qPrintable(QStringLiteral("%1 keys given twice").arg(n)), path, repeatedKeys(n));

    for (int n : {10000, 100000, 1000000}) {
        measureRemoval("strings from the back of an array", n, true, arrayOfStrings,
                       [](plistDict &l, int left) { l.Remove(left - 1); });
        measureRemoval("dicts from the back of an array", n, true, arrayOfDicts,
                       [](plistDict &l, int left) { l.Remove(left - 1); });
        measureRemoval("keys of a dict in reverse order", n, false, dictOfKeys,
                       [](plistDict &l, int left) { l.Remove(QStringLiteral("c") + QString::number(left - 1)); });
        measureRemoval("keys of a dict in key order", n, false, dictOfKeys,
                       [n](plistDict &l, int left) { l.Remove(QStringLiteral("c") + QString::number(n - left)); });
    }
    // Each removal here moves every item behind it, so emptying grows with the square of the size.
    for (int n : {1000, 10000})
        measureRemoval("strings from the front of an array", n, true, arrayOfStrings,
                       [](plistDict &l, int) { l.Remove(0); });
    return 0;
}
