/*
 * Holds the archive state that entries share: name encoding and decoding through zipnames, lookups
 * over the 1-based entry list, and the moving of AppleDouble companions and "__MACOSX/" folders
 * out of that list into the hidden members. checkDirectory works on an entry list and a name table
 * the directory reader has already filled, and it edits both. isFakeEntry reads the open archive
 * through zipStream only when the caller has no local flags. The file-mode helpers work on paths
 * alone and return errno values.
 */
#include "zip/ziparchivedata.h"

#include "zip/zipbinaryfile.h"
#include "zip/zipbytes.h"
#include "zip/zipentry.h"
#include "zip/zipextrafield.h"

#include <QFile>
#include <cerrno>
#include <sys/stat.h>

// entries_1 starts with only its place holder, so entryCount is 0; passing a value to
// setArchiveEncoding takes it as it stands, leaving UTF-8.
ZipArchiveData::ZipArchiveData()
    : entries_1(1)
{
    filenameEncoding = findFileNameEncoding();
    setArchiveEncoding(ZipTextEncoding::UTF8);
}

ZipArchiveData::~ZipArchiveData() = default;

QByteArray ZipArchiveData::encodeForZip(const QString &s) const
{
    return zipnames::encode(s, archiveEncoding);
}

QString ZipArchiveData::decodeFromZip(QByteArrayView s) const
{
    return zipnames::decode(s, archiveEncoding);
}

QString ZipArchiveData::decodeEntryName(QByteArrayView s, bool utf8Flag) const
{
    if (utf8Flag || s.isValidUtf8())
        return QString::fromUtf8(s);
    // Reached only for unflagged bytes that are not valid UTF-8, which fromUtf8 would turn into
    // replacement characters.
    return zipnames::decode(s, archiveEncoding == ZipTextEncoding::UTF8 ? dosLatinUS : archiveEncoding);
}

void ZipArchiveData::setArchiveEncoding(std::optional<ZipTextEncoding> enc)
{
    archiveEncoding = enc ? *enc : filenameEncoding;
}

// Returns the 1-based position of the last match, or 0 when none: for "a/b/c" and "/", matches at
// 1 and 3 give 4. Each search restarts one past the last match, so matches may overlap.
int ZipArchiveData::lastInStr(const QString &s, const QString &find)
{
    qsizetype pos = s.indexOf(find);
    if (pos < 0)
        return 0;
    qsizetype last = pos;
    while ((pos = s.indexOf(find, last + 1)) >= 0)
        last = pos;
    return int(last) + 1;
}

int ZipArchiveData::lookup(const QString &wanted, int startIdx) const
{
    // A startIdx below 1 starts at the first entry, never the place holder; the search is linear
    // over RawPath.
    for (int i = qMax(startIdx, 1); i <= entryCount(); ++i) {
        if (wanted.compare(entries_1[size_t(i)]->RawPath(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return 0;
}

std::vector<std::shared_ptr<ZipEntry>> ZipArchiveData::allMembers() const
{
    // Skips the place holder; the hidden members follow the entries in their stored order.
    std::vector<std::shared_ptr<ZipEntry>> all(entries_1.begin() + 1, entries_1.end());
    all.insert(all.end(), hiddenEntries.begin(), hiddenEntries.end());
    return all;
}

void ZipArchiveData::dropCompanionOf(const std::shared_ptr<ZipEntry> &e)
{
    // A null e has no companion, so nothing is dropped; std::erase removes every copy of the
    // companion pointer.
    const std::shared_ptr<ZipEntry> companion = e ? e->AppleDoubleEntry() : nullptr;
    if (companion)
        std::erase(hiddenEntries, companion);
}

QByteArray ZipArchiveData::nameKey(const QByteArray &storedName)
{
    // "docs/" and "docs" both give the Base64 of "docs", so a folder and its bare name share one
    // key.
    QByteArray name = storedName;
    if (name.endsWith('/'))
        name.chop(1);
    return name.toBase64();
}

void ZipArchiveData::checkDirectory(NameTable &names)
{
    static const QByteArray kMacosx("__MACOSX/");
    // Walks from the last entry down, so erasing entry i leaves the indices still to visit
    // unchanged.
    for (int i = entryCount(); i >= 1; --i) {
        const std::shared_ptr<ZipEntry> e = entries_1[size_t(i)];
        const std::shared_ptr<ZipExtraField> extra = e->ExtraFieldInCentralDir();
        if (!e->z_hasDittoName || !extra || !extra->IsUnixType1Only())
            continue;
        const QByteArray n = e->z_origEncodedName();
        QByteArray rest = n;
        // Under "__MACOSX/" (any letter case), the folder itself or a subfolder is hidden with no
        // data file; a file there keeps only the rest of its name for the companion search.
        if (n.size() >= kMacosx.size() && n.left(kMacosx.size()).compare(kMacosx, Qt::CaseInsensitive) == 0) {
            rest = n.mid(kMacosx.size());
            if (rest.isEmpty() || rest.endsWith('/')) {
                hiddenEntries.push_back(e);
                entries_1.erase(entries_1.begin() + i);
                continue;
            }
        }
        // The leading slash lets a top-level "._a" match too: "/._a" gives p 0 and dataName "a";
        // "x/._a" gives p 2 and dataName "x/a".
        const qsizetype p = (QByteArray("/") + rest).lastIndexOf("/._");
        if (p < 0)
            continue;
        // "/" + rest has the "/._" at p, so in rest the "._" starts at p.
        const QByteArray dataName = rest.left(p) + rest.mid(p + 2);
        const auto it = names.find(nameKey(dataName));
        if (it == names.end())
            continue;
        const std::shared_ptr<ZipEntry> file = it.value();
        // With its key gone, a second companion for the same file finds no match and stays an
        // ordinary entry.
        names.erase(it);
        hiddenEntries.push_back(e);
        entries_1.erase(entries_1.begin() + i);
        file->z_setAppleDoubleEntry(e);
        dittoFormat = true;
    }
}

bool ZipArchiveData::isFakeEntry(const QByteArray &header, int localFlags) const
{
    // Bit 3 of the central flags at offset 8; without it the record is never a duplicate.
    const quint16 flags = zipbytes::getU16(header, 8);
    if (!(flags & 8))
        return false;
    if (localFlags == -1) {
        // Offset 42 holds the local header's offset, and the local flags sit 6 bytes into it. No
        // open archive, a failed seek or a short read all count as not fake.
        if (!zipStream || !zipStream->seek(qint64(zipbytes::getU32(header, 42)) + 6))
            return false;
        const QByteArray b = zipStream->read(2);
        if (b.size() != 2)
            return false;
        localFlags = qint16(zipbytes::getU16(b, 0));
    }
    // Compares every flag bit but bit 3: local flags 0x0000 match central flags 0x0008.
    return (flags & 0xFFF7) == localFlags;
}

int ZipArchiveData::getUnixPermissionsFromFile(const QString &file, int &mode)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0) {
        mode = 0;
        // mode is 0 on failure; -1 stands in when errno is 0.
        return errno ? errno : -1;
    }
    // 0177777 keeps the file-type bits along with all permission bits.
    mode = int(st.st_mode & 0177777);
    return 0;
}

int ZipArchiveData::updateUnixPermissions(const QString &file, int keepMask, int bits)
{
    int mode = 0;
    const int code = getUnixPermissionsFromFile(file, mode);
    if (code != 0)
        return code;
    // chmod takes no file-type bits; and a mode from an archive never brings set-id or sticky bits.
    const mode_t wanted = mode_t(((mode & keepMask) | bits) & 0777);
    return ::chmod(QFile::encodeName(file).constData(), wanted) == 0 ? 0 : (errno ? errno : -1);
}

QString ZipArchiveData::makeFSRef(const QString &item)
{
    struct stat st {};
    // lstat does not follow links, so the link itself is what must exist.
    if (item.isEmpty() || ::lstat(QFile::encodeName(item).constData(), &st) != 0)
        return {};
    return item;
}
