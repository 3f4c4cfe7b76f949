#include "core/prefsfile.h"

#include "core/translate.h"
#include "plist/plist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace PrefsFile {
namespace {

const Key kKeys[] = {
    {"PortName", &Prefs::PortName, ""},
    {"FullDebug", &Prefs::FullDebug, false},
    {"BaudrateIndex", &Prefs::BaudrateIndex, 14},
    {"Log2File", &Prefs::Log2File, false},
    {"Delay", &Prefs::SDelay, 100},
    {"ColWidths3", &Prefs::ColWidths, ""},
    {"CheckTimeGap", &Prefs::CheckTimeGap, true},
    {"TimeGap", &Prefs::TimeGap, 2},
    {"TrackColor", &Prefs::TrackColor, "0|0|255"},
    {"TrackWidth", &Prefs::TrackWidth, 4},
    {"GoogleMapType", &Prefs::GoogleMapType, "G_NORMAL_MAP"},
    {"altitudeMode", &Prefs::altitudeMode, "clampToGround"},
    {"Tessellate", &Prefs::Tessellate, "1"},
    {"SetFileDate", &Prefs::SetFileDate, true},
    {"SetFileUseLocal", &Prefs::SetFileUseLocal, false},
    {"SpeedyGPX", &Prefs::SpeedyGPX, false},
    {"OpenFolder", &Prefs::OpenFolder, true},
    {"UseFileSelector", &Prefs::UseFileSelector, false},
    {"LastGoogleEarthPath", &Prefs::LastGoogleEarthPath, &translate::xGoogleEarth},
    {"LastGoogleMapsPath", &Prefs::LastGoogleMapsPath, &translate::xGoogleMaps},
    {"LastGPXPath", &Prefs::LastGPXPath, &translate::xGPX},
    {"LastCSVPath", &Prefs::LastCSVPath, &translate::xCSV},
    {"ExternalMaps", &Prefs::ExternalMaps, false},
    {"CameraZone", &Prefs::CameraZone, ""},
    {"CameraDrift", &Prefs::CameraDrift, 1},
    {"CameraCorrection", &Prefs::CameraCorrection, 0},
    {"GeoBackup", &Prefs::GeoBackup, true},
    {"MemSize", &Prefs::MemSize, 16},
};

template <class... F>
struct Overloaded : F... { using F::operator()...; };
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

QString typeName(const Field &field)
{
    return std::visit(Overloaded{[](QString Prefs::*) { return QStringLiteral("string"); },
                                 [](int Prefs::*) { return QStringLiteral("integer"); },
                                 [](bool Prefs::*) { return QStringLiteral("boolean"); }},
                      field);
}

} // namespace

const Key *keys(int *count)
{
    *count = int(std::size(kKeys));
    return kKeys;
}

QString filePath(const QString &prefsDir, const QString &programBaseName)
{
    return QDir(prefsDir).filePath(programBaseName + QStringLiteral(".plist"));
}

QString textDefault(const Key &k, const QString &logdataDir)
{
    // A folder is stored as its plain absolute path: paths travel in argument lists here, never
    // through a shell, so nothing in them needs escaping.
    if (const auto *folder = std::get_if<ExportFolder>(&k.defaultValue))
        return QDir::cleanPath(QDir(logdataDir).absoluteFilePath((*folder)()));
    if (const auto *text = std::get_if<const char *>(&k.defaultValue))
        return QString::fromUtf8(*text);
    return QString();
}

void readPrefs(plistDict &root, Prefs &prefs, const QString &logdataDir)
{
    for (const Key &k : kKeys) {
        const QString key = QString::fromLatin1(k.key);
        std::visit(Overloaded{
                       [&](QString Prefs::*f) { prefs.*f = root.GetString(key, textDefault(k, logdataDir)); },
                       [&](int Prefs::*f) { prefs.*f = root.GetInteger(key, std::get<int>(k.defaultValue)); },
                       [&](bool Prefs::*f) { prefs.*f = root.GetBoolean(key, std::get<bool>(k.defaultValue)); }},
                   k.field);
    }
}

void writePrefs(plistDict &root, const Prefs &prefs)
{
    for (const Key &k : kKeys) {
        const QString key = QString::fromLatin1(k.key);
        // An entry of another type (written by hand or by another program) stays as it is.
        if (root.Exists(key) && root.GetType(key) != typeName(k.field))
            continue;
        std::visit(Overloaded{[&](QString Prefs::*f) { root.SetString(key, prefs.*f); },
                              [&](int Prefs::*f) { root.SetInteger(key, double(prefs.*f)); },
                              [&](bool Prefs::*f) { root.SetBoolean(key, prefs.*f); }},
                   k.field);
    }
}

QString damagedCopyPath(const QString &path)
{
    QString copy = path + QStringLiteral(".damaged");
    for (int n = 2; QFileInfo::exists(copy) && n < 1000; ++n)
        copy = path + QStringLiteral(".damaged-") + QString::number(n);
    return copy;
}

std::unique_ptr<plist> readFile(const QString &path, Prefs &prefs, const QString &logdataDir)
{
    auto doc = std::make_unique<plist>(path);
    // The damaged file stays where it was until the next save replaces it; this copy is what
    // is left of it afterwards.
    const QFileInfo there(path);
    if (doc->damaged && there.isFile()) {
        QFile::copy(path, damagedCopyPath(path));
    } else if (doc->damaged && (there.exists() || there.isSymLink())) {
        // A FIFO, a device or a folder cannot be copied (or read) without waiting; the entry
        // itself is moved aside (a link as the link, never what it points to) so that the save
        // makes a plain file in its place. rename(2) only: QFile::rename would fall back to
        // copying the content.
        ::rename(QFile::encodeName(path).constData(), QFile::encodeName(damagedCopyPath(path)).constData());
    }
    readPrefs(*doc->root, prefs, logdataDir);
    return doc;
}

bool writeFile(plist &doc, const Prefs &prefs, QString *failure)
{
    writePrefs(*doc.root, prefs);
    // A fresh system may not have the preferences folder yet.
    QDir().mkpath(QFileInfo(doc.path()).absolutePath());
    doc.Save();
    if (!doc.lastSaveOk && failure)
        *failure = doc.lastSaveFailure.isEmpty() ? doc.errorMessage : doc.lastSaveFailure;
    return doc.lastSaveOk;
}

QString notSavedText()
{
    return translate::lookup("App.PrefsNotSaved",
                             "The settings of this session could not be saved. The preferences file keeps the "
                             "settings it had.");
}

} // namespace PrefsFile
