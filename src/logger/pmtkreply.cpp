/*
 * Splits reply lines from the logger into comma-separated fields and reads typed settings, log
 * status and device information out of them. splitPmtk and splitHolux differ only in where the
 * three-digit reply number and the parameter body begin. Each *Of reader first checks the reply
 * number, and for 182 replies the body kind, and returns std::nullopt for any other reply. The
 * decimal and hexadecimal parsers stop at the first character they do not take, so a value
 * followed by a "*" checksum still reads.
 */
#include "logger/pmtkreply.h"

#include <cmath>
#include <limits>

namespace {

PmtkReply split(QStringView line, qsizetype numberAt, qsizetype bodyAt)
{
    PmtkReply r;
    // The number is the three characters at numberAt: for "$PMTK182,3,7,1", offset 5 gives "182".
    // qMin keeps a short line from being read past its end.
    r.number = line.mid(qMin(numberAt, line.size()), 3).toString();
    // The whole line is split too, so line field 1 is the "$PMTK182" head and field 2 the first
    // parameter.
    r.lineFields = line.toString().split(QLatin1Char(','));
    // A reply without parameters ("$PMTK514*3B") has an empty body, not its checksum as one.
    const bool hasBody = line.size() > bodyAt - 1 && line[bodyAt - 1] == u',';
    // Splitting an empty body still yields one empty field, so bodyFields is never empty; bodyList
    // relies on this when it calls last().
    r.bodyFields = (hasBody ? line.mid(bodyAt) : QStringView()).toString().split(QLatin1Char(','));
    return r;
}

QString fieldOf(const QStringList &fields, int n)
{
    // Fields are numbered from 1; an index of 0, a negative index or an index past the end gives
    // an empty string.
    return n >= 1 && n <= fields.size() ? fields.at(n - 1) : QString();
}

// A setting reply read from line field 2 as a decimal number.
std::optional<int> lineSetting(const PmtkReply &r, QStringView number)
{
    if (r.number != number)
        return std::nullopt;
    // For "$PMTK500,1000,0", field 2 is "1000", which gives 1000.
    return Reply::toInt32(Reply::decimal(r.lineField(2)));
}

std::optional<QStringList> bodyList(const PmtkReply &r, QStringView number)
{
    if (r.number != number)
        return std::nullopt;
    QStringList list = r.bodyFields;
    // Only the last field can carry the checksum, so only that field is cut.
    list.last() = Reply::cutAtStar(list.last());
    return list;
}

// The value text v of a "182,3,k,v" reply of kind k.
std::optional<QString> logStatusValue(const PmtkReply &r, int k)
{
    if (!Reply::isLogStatusKind(r, k))
        return std::nullopt;
    // In "182,3,k,v" the body fields are 1 = "3", 2 = k and 3 = v.
    return Reply::cutAtStar(r.bodyField(3));
}

} // namespace

QString PmtkReply::lineField(int n) const
{
    return fieldOf(lineFields, n);
}

QString PmtkReply::bodyField(int n) const
{
    return fieldOf(bodyFields, n);
}

PmtkReply splitPmtk(QStringView line)
{
    // The body starts just after the comma that follows the reply number.
    return split(line, 5, 9);
}

PmtkReply splitHolux(QStringView line)
{
    return split(line, 6, 10);
}

namespace Reply {

QString cutAtStar(const QString &field)
{
    const qsizetype star = field.indexOf(QLatin1Char('*'));
    return star < 0 ? field : field.left(star);
}

double decimal(const QString &text)
{
    // Takes one optional sign, digits, and an optional fraction. For example, "-12.5" gives -12.5
    // and "7*3A" gives 7. Text with no digits at all, such as "", "." or "abc", gives 0.
    qsizetype i = 0;
    const qsizetype n = text.size();
    bool negative = false;
    if (i < n && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    double value = 0;
    bool digits = false;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + (text[i].unicode() - '0');
        digits = true;
    }
    if (i < n && text[i] == u'.') {
        double scale = 0.1;
        for (++i; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i, scale /= 10) {
            value += (text[i].unicode() - '0') * scale;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    return negative ? -value : value;
}

qint64 hexadecimal(const QString &text)
{
    quint64 value = 0;
    for (QChar c : text) {
        const int d = c >= u'0' && c <= u'9' ? c.unicode() - '0'
                      : c >= u'A' && c <= u'F' ? c.unicode() - 'A' + 10
                      : c >= u'a' && c <= u'f' ? c.unicode() - 'a' + 10
                                               : -1;
        // Stops at the first non-hex character, so "1F*2C" gives 31.
        if (d < 0)
            break;
        // Checked before the multiply, so a value that would pass qint64 saturates at its maximum
        // instead of wrapping.
        if (value > (quint64(std::numeric_limits<qint64>::max()) >> 4))
            return std::numeric_limits<qint64>::max();
        value = value * 16 + quint64(d);
    }
    return qint64(value);
}

int toInt32(double value)
{
    // NaN gives 0, values beyond int saturate, and everything else truncates toward zero, so -2.7
    // gives -2.
    if (std::isnan(value))
        return 0;
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

QString decimalText(double value)
{
    // Whole values print without a fraction, so 5.0 gives "5"; others use 12 significant digits,
    // so 0.5 gives "0.5".
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 12);
}

bool containsAwaited(QStringView line, QStringView awaited)
{
    return line.contains(awaited);
}

bool ackEndsAnyWait(const PmtkReply &r)
{
    return r.number == u"001" && decimal(r.lineField(2)) < 3;
}

std::optional<int> fixIntervalOf(const PmtkReply &r)
{
    return lineSetting(r, u"500");
}

std::optional<QString> fixIntervalTextOf(const PmtkReply &r)
{
    if (r.number != u"500")
        return std::nullopt;
    return r.lineField(2);
}

std::optional<int> dgpsModeOf(const PmtkReply &r)
{
    return lineSetting(r, u"501");
}

std::optional<int> sbasOf(const PmtkReply &r)
{
    return lineSetting(r, u"513");
}

std::optional<int> powerSavingOf(const PmtkReply &r)
{
    return lineSetting(r, u"520");
}

std::optional<int> datumOf(const PmtkReply &r)
{
    return lineSetting(r, u"530");
}

std::optional<QStringList> nmeaOutputOf(const PmtkReply &r)
{
    return bodyList(r, u"514");
}

std::optional<QStringList> flashOptionOf(const PmtkReply &r)
{
    return bodyList(r, u"590");
}

QString FirmwareRelease::captionText() const
{
    // For a name "AB_C" and id "31", the caption is "AB C.31".
    return QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')) + QLatin1Char('.') + id;
}

std::optional<FirmwareRelease> firmwareOf(const PmtkReply &r)
{
    if (r.number != u"705")
        return std::nullopt;
    // The id arrives in hex and is shown in decimal, so "1F" becomes "31".
    return FirmwareRelease{r.lineField(2), QString::number(hexadecimal(cutAtStar(r.lineField(3))))};
}

int nmeaElementOfRow(int row)
{
    // Row 6 maps to element 17; every other row keeps its own number.
    return row == 6 ? 17 : row;
}

bool isLogStatusKind(const PmtkReply &r, int k)
{
    return r.number == u"182" && r.bodyField(1) == u"3" && r.bodyField(2) == QString::number(k);
}

std::optional<int> logFormatOf(const PmtkReply &r)
{
    const auto v = logStatusValue(r, 2);
    if (!v)
        return std::nullopt;
    // Read through quint32, so only the low 32 bits are kept and bit 31 makes the int negative.
    return int(quint32(hexadecimal(*v)));
}

std::optional<Criterion> criterionOf(const PmtkReply &r)
{
    for (Criterion::Kind kind : {Criterion::Time, Criterion::Distance, Criterion::Speed}) {
        if (const auto v = logStatusValue(r, kind))
            return Criterion{kind, decimal(*v) / 10};
    }
    return std::nullopt;
}

std::optional<int> recordingMethodOf(const PmtkReply &r)
{
    const auto v = logStatusValue(r, 6);
    if (!v)
        return std::nullopt;
    return toInt32(decimal(*v));
}

std::optional<int> logStatusOf(const PmtkReply &r)
{
    const auto v = logStatusValue(r, 7);
    if (!v)
        return std::nullopt;
    return toInt32(decimal(*v));
}

bool loggingOn(int logStatus)
{
    // Bit 1, value 2, of the status read from kind 7.
    return (logStatus & 2) != 0;
}

std::optional<qint64> memoryUsedOf(const PmtkReply &r)
{
    const auto v = logStatusValue(r, 8);
    if (!v)
        return std::nullopt;
    return hexadecimal(*v);
}

std::optional<qint64> recordCountOf(const PmtkReply &r)
{
    const auto v = logStatusValue(r, 10);
    if (!v)
        return std::nullopt;
    return hexadecimal(*v);
}

std::optional<QString> memoryBlockOf(const PmtkReply &r)
{
    if (r.number != u"182" || r.bodyField(1) != u"8")
        return std::nullopt;
    return cutAtStar(r.bodyField(3));
}

std::optional<qint64> memoryBlockAddressOf(const PmtkReply &r)
{
    if (r.number != u"182" || r.bodyField(1) != u"8")
        return std::nullopt;
    bool ok = false;
    // Unlike hexadecimal, this rejects the whole field on any bad character and returns nullopt.
    const qint64 address = r.bodyField(2).toLongLong(&ok, 16);
    return ok ? std::optional<qint64>(address) : std::nullopt;
}

int memoryPercent(qint64 used, qint64 total)
{
    if (total <= 0 || used <= 0)
        return 0;
    // For example, 512 used of 2048 gives 25. A used value above the total is held at 100, and a
    // zero or negative total or used value gives 0.
    const double percent = std::round(double(used) * 100.0 / double(total));
    return int(qBound(0.0, percent, 100.0));
}

QString dottedVersion(const QString &v)
{
    if (v.size() <= 2)
        return v;
    // The last two characters become the minor part: "123" becomes "1.23", and text of two
    // characters or fewer stays as it is.
    return v.left(v.size() - 2) + QLatin1Char('.') + v.right(2);
}

std::optional<HoluxInfo> holuxInfoOf(const PmtkReply &r)
{
    if (r.number != u"001")
        return std::nullopt;
    // Body field 1 picks the item and field 2 carries its value, cut at the checksum.
    const QString kind = r.bodyField(1);
    const QString v = cutAtStar(r.bodyField(2));
    if (kind == u"3")
        return HoluxInfo{HoluxInfo::FirmwareVersion, dottedVersion(v)};
    if (kind == u"5")
        return HoluxInfo{HoluxInfo::Name, v};
    if (kind == u"7")
        return HoluxInfo{HoluxInfo::HardwareVersion, dottedVersion(v)};
    return std::nullopt;
}

} // namespace Reply
