#include "core/mainmodule.h"

namespace MainModule {

std::unique_ptr<Prefs> Preferences;
Database *RealDB = nullptr;
QString PrefsDir;
QString LogdataDir;
QString ExifTool;
int MemoryTotal = 0;
int ProgressTime = 0;
bool AnswerYes = false;
bool AbortDownload = false;
QString ImagePath;

QString HexS(qint64 value, int width)
{
    // Negative values never reach here from a caller; show their two's complement as 32 bits.
    const quint64 v = value < 0 ? quint64(quint32(value)) : quint64(value);
    QString text = QString::number(v, 16).toUpper();
    if (text.size() < width)
        text.prepend(QString(width - text.size(), QLatin1Char('0')));
    return text;
}

} // namespace MainModule
