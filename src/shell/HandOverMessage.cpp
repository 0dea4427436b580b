/*
 * Frames a path as an 8-byte little-endian header (dwData, cbData) followed by the path and a NUL.
 * It also takes such records off the front of a stream buffer that may hold a partial record or
 * several records.
 */
#include "shell/HandOverMessage.h"

#include <QtEndian>

namespace ondrel {

namespace {

constexpr quint32 kMaxPathBytes = 64 * 1024;

} // namespace

QByteArray EncodeHandOver(unsigned dwData, const std::string& path)
{
    QByteArray out(8, '\0');
    qToLittleEndian<quint32>(dwData, out.data());
    // cbData counts the closing NUL: a 5-byte path gives cbData 6 and a 14-byte record.
    qToLittleEndian<quint32>(static_cast<quint32>(path.size() + 1), out.data() + 4);
    out.append(path.data(), static_cast<qsizetype>(path.size()));
    out.append('\0');
    return out;
}

std::optional<std::pair<unsigned, std::string>> DecodeHandOver(QByteArray& buffer, bool& bad)
{
    bad = false;
    if (buffer.size() < 8)
        return std::nullopt;
    const quint32 dwData = qFromLittleEndian<quint32>(buffer.constData());
    const quint32 cbData = qFromLittleEndian<quint32>(buffer.constData() + 4);
    if (cbData == 0 || cbData > kMaxPathBytes) {
        bad = true;
        return std::nullopt;
    }
    if (buffer.size() < 8 + static_cast<qsizetype>(cbData))
        return std::nullopt;
    const QByteArray body = buffer.mid(8, cbData);
    // The record is removed before the NUL check, so a bad body is dropped and does not block the
    // records behind it.
    buffer.remove(0, 8 + cbData);
    const qsizetype nul = body.indexOf('\0');
    if (nul < 0) {
        bad = true;
        return std::nullopt;
    }
    return std::make_pair(static_cast<unsigned>(dwData), body.left(nul).toStdString());
}

} // namespace ondrel
