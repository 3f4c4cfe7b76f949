// Reads and writes property lists of many items and of deep nesting, doubling the size each
// time, so that a growth faster than the size shows in the figures.
//
//     bench_plist [items]
#include "benchsupport.h"
#include "plist/plist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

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
    return 0;
}
