#pragma once

// What the benchmarks against the fake logger share. Kept apart from benchsupport.h, whose
// programs link the model only and cannot see the window or the fake logger.
#include "core/mainwindow.h"
#include "fakelogger.h"

#include <QByteArray>
#include <QSerialPort>

#include <cstdio>

// A memory image of the given size whose bytes run through every value (byte i is i * 31).
inline QByteArray benchImage(int bytes)
{
    QByteArray image(bytes, '\0');
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 31);
    return image;
}

// Starts the fake logger; false, with the reason on stderr, when no pseudo-terminal opens.
inline bool startBenchLogger(FakeLogger &fake)
{
    if (fake.start())
        return true;
    std::fprintf(stderr, "no pseudo-terminal: %s\n", qPrintable(fake.errorString()));
    return false;
}

// Opens the window's port on the fake logger at 115200 baud; false, with the reason on stderr.
inline bool openBenchPort(MainWindow &window, const FakeLogger &fake)
{
    window.Serial1->setPortName(fake.portPath());
    window.Serial1->setBaudRate(115200);
    if (window.Serial1->open(QIODevice::ReadWrite))
        return true;
    std::fprintf(stderr, "cannot open %s\n", qPrintable(fake.portPath()));
    return false;
}
