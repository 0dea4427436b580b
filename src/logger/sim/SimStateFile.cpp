#include "logger/sim/SimStateFile.h"

#include "logger/OneWireCrc.h"
#include "shell/DateTime.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <cmath>
#include <cstdio>

namespace ondrel {

namespace {

bool ParseHex(const QString& text, std::uint8_t* out, std::size_t bytes)
{
    if (static_cast<std::size_t>(text.size()) != 2 * bytes)
        return false;
    auto nibble = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < bytes; ++i) {
        const int hi = nibble(text[static_cast<qsizetype>(2 * i)]);
        const int lo = nibble(text[static_cast<qsizetype>(2 * i + 1)]);
        if (hi < 0 || lo < 0)
            return false;
        out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return true;
}

bool HasOnlyHex(const QString& text)
{
    for (QChar c : text)
        if (!c.isDigit() && !(c.toLower() >= QChar('a') && c.toLower() <= QChar('f')))
            return false;
    return true;
}

QString ToHex(const std::uint8_t* data, std::size_t bytes)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(bytes)).toHex().toUpper());
}

std::string LocalText(std::int64_t unixSeconds)
{
    return FormatDateTime("yyyy-mm-dd'T'hh:nn:ss", UnixToLocalDateTime(unixSeconds * 1000));
}

std::uint8_t Bcd(int v)
{
    return static_cast<std::uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

bool ReadHexField(const QJsonObject& o, const char* key, std::uint8_t* out, std::size_t bytes, std::string& error)
{
    const QString text = o.value(QLatin1String(key)).toString();
    if (!HasOnlyHex(text)) {
        error = std::string(key) + " is not hexadecimal";
        return false;
    }
    if (!ParseHex(text, out, bytes)) {
        error = std::string(key) + " must be " + std::to_string(2 * bytes) + " hex digits, found "
                + std::to_string(text.size());
        return false;
    }
    return true;
}

bool ReadNumber(const QJsonObject& o, const char* key, double& value, std::string& error)
{
    if (!o.contains(QLatin1String(key)))
        return true;
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble() || !std::isfinite(v.toDouble())) {
        error = std::string("temperature.") + key + " must be a number";
        return false;
    }
    value = v.toDouble();
    return true;
}

} // namespace

bool ParseSimState(std::string_view json, SimState& out, std::string& error)
{
    QJsonParseError pe;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        error = "not a JSON object: " + pe.errorString().toStdString();
        return false;
    }
    const QJsonObject o = doc.object();
    if (o.value("format").toString()
        != QLatin1String(kSimStateFormat.data(), static_cast<qsizetype>(kSimStateFormat.size()))) {
        error = "format must be \"" + std::string(kSimStateFormat) + "\"";
        return false;
    }
    SimState s;
    if (!ReadHexField(o, "rom", s.rom.data(), s.rom.size(), error))
        return false;
    if (Crc8(s.rom) != 0) {
        error = "rom CRC-8 does not match (last byte should be "
                + ToHex(std::array<std::uint8_t, 1>{Crc8(std::span<const std::uint8_t>(s.rom.data(), 7))}.data(), 1)
                      .toStdString()
                + ")";
        return false;
    }
    if (s.rom[0] != 0x21) {
        error = "rom family must be 21 (DS1921)";
        return false;
    }
    if (!ReadHexField(o, "memory", s.memory.data(), s.memory.size(), error))
        return false;
    const std::string saved = o.value("saved_at").toString().toStdString();
    int y, mo, d, h, mi, se;
    char tail;
    if (saved.size() != 19
        || std::sscanf(saved.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &se, &tail) != 6) {
        error = "saved_at must be yyyy-mm-ddThh:nn:ss";
        return false;
    }
    const auto t = TryEncodeDateTime(y, mo, d, h, mi, se, 0);
    if (!t) {
        error = "saved_at is no valid time: " + saved;
        return false;
    }
    s.savedAt = LocalDateTimeToUnix(*t) / 1000;
    if (o.contains("temperature")) {
        if (!o.value("temperature").isObject()) {
            error = "temperature must be an object";
            return false;
        }
        const QJsonObject temp = o.value("temperature").toObject();
        if (!ReadNumber(temp, "base", s.temperature.base, error)
            || !ReadNumber(temp, "amplitude", s.temperature.amplitude, error)
            || !ReadNumber(temp, "period_minutes", s.temperature.periodMinutes, error))
            return false;
        if (s.temperature.periodMinutes < 0) {
            error = "temperature.period_minutes must not be negative";
            return false;
        }
    }
    out = s;
    return true;
}

bool LoadSimState(const std::string& path, SimState& out, std::string& error)
{
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly)) {
        error = path + ": " + f.errorString().toStdString();
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (!ParseSimState(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

std::string SerializeSimState(const SimState& s)
{
    QJsonObject temp;
    temp["base"] = s.temperature.base;
    temp["amplitude"] = s.temperature.amplitude;
    temp["period_minutes"] = s.temperature.periodMinutes;
    QJsonObject o;
    o["format"] = QLatin1String(kSimStateFormat.data(), static_cast<qsizetype>(kSimStateFormat.size()));
    o["rom"] = ToHex(s.rom.data(), s.rom.size());
    o["memory"] = ToHex(s.memory.data(), s.memory.size());
    o["saved_at"] = QString::fromStdString(LocalText(s.savedAt));
    o["temperature"] = temp;
    return QJsonDocument(o).toJson(QJsonDocument::Indented).toStdString();
}

bool SaveSimState(const std::string& path, const SimState& state, std::string& error)
{
    QSaveFile f(QString::fromStdString(path));
    const std::string text = SerializeSimState(state);
    if (!f.open(QIODevice::WriteOnly)
        || f.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !f.commit()) {
        error = path + ": " + f.errorString().toStdString();
        return false;
    }
    return true;
}

SimState NewSimState(Ds1921Model model, std::uint64_t serial, std::int64_t nowUnix)
{
    SimState s;
    s.rom = MakeDs1921Rom(model, serial);
    s.savedAt = nowUnix;
    const DateTimeFields f = DecodeDateTime(UnixToLocalDateTime(nowUnix * 1000));
    std::uint8_t* c = &s.memory[Ds1921Device::kClock];
    c[0] = Bcd(f.Second);
    c[1] = Bcd(f.Minute);
    c[2] = Bcd(f.Hour);
    c[3] = static_cast<std::uint8_t>(f.DayOfWeek);
    c[4] = Bcd(f.Day);
    c[5] = static_cast<std::uint8_t>(Bcd(f.Month) | (f.Year >= 2000 ? 0x80 : 0));
    c[6] = Bcd(f.Year % 100);
    s.memory[Ds1921Device::kStatus] = Ds1921Device::kMemClr;
    // Lifetime maximum and minimum record of general memory page 8.
    s.memory[0x100] = 0x55;
    s.memory[0x104] = 0x55;
    return s;
}

std::shared_ptr<Ds1921Device> MakeDevice(const SimState& state)
{
    return std::make_shared<Ds1921Device>(state.rom, state.memory, state.savedAt, state.temperature);
}

SimState CaptureState(const Ds1921Device& device)
{
    SimState s;
    s.rom = device.rom();
    s.memory = device.memory();
    s.savedAt = device.validAt();
    s.temperature = device.profile();
    return s;
}

} // namespace ondrel
